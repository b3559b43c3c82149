#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

namespace velnora::test {

// How long the service and its commands may take to start or end: beside busy loops and another
// test's desktop, the service's interface took over ten seconds to load.
constexpr std::chrono::milliseconds serviceStartLimit{60000};

class HttpTestServer;

// Starts the velnora service in `environment`; true once it says it is running. `output` gets
// what it has written to standard error so far.
bool startService(QProcess& service, const QProcessEnvironment& environment, QByteArray& output);
// Runs `velnora <command>` in `environment`; true when it finished with status 0.
bool runVelnora(const QProcessEnvironment& environment, const QString& command);
// The built-in speech endpoint, answering every take with `transcript`.
void answerEveryTake(HttpTestServer& server, const QString& transcript);

// The velnora service on a terminal of script's, as a user starts it: where journald runs, the
// service echoes its log only to a terminal. Every line it logs is kept with when it came.
class LoggedService {
public:
    struct Line {
        qint64 at; // milliseconds since start()
        QString text;
    };

    LoggedService();
    ~LoggedService();
    // Starts `velnora` in `environment`; true once it says it is running.
    bool start(const QProcessEnvironment& environment);
    // The first line from index `from` on that starts with `prefix`; -1 when none has come.
    qsizetype find(qsizetype from, const QString& prefix) const;
    const QList<Line>& lines() const { return m_lines; }
    const QByteArray& output() const { return m_output; }
    // Milliseconds on the lines' clock.
    qint64 now() const { return m_clock.elapsed(); }
    // Asks it to quit; true once it has.
    bool stop();

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_pending;
    QByteArray m_output;
    QList<Line> m_lines;
};

} // namespace velnora::test
