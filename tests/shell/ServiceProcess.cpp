/*
 * Launches the velnora binary for the shell tests and watches for its "Velnora is running"
 * start-up line. `startService` and `LoggedService::start` both poll with `waitUntil` until that
 * line appears or the process has exited, bounded by `serviceStartLimit`, then check the line
 * again for their result. `LoggedService` runs the binary under script so it sees a terminal. Its
 * output handler splits standard output into timestamped lines that `find()` searches.
 */
#include "ServiceProcess.h"

#include "support/HttpTestServer.h"
#include "support/SpeechAnswers.h"
#include "support/WaitUntil.h"

namespace velnora::test {

bool startService(QProcess& service, const QProcessEnvironment& environment, QByteArray& output)
{
    service.setProcessEnvironment(environment);
    service.start(QStringLiteral(VELNORA_BINARY), {});
    // Standard error is drained on every poll. Stopping on NotRunning keeps a crashed service from
    // holding the test for the full limit.
    waitUntil([&] {
        output += service.readAllStandardError();
        return output.contains("Velnora is running") || service.state() == QProcess::NotRunning;
    }, serviceStartLimit);
    // The wait may have ended by exit or timeout, so the line is checked once more.
    return output.contains("Velnora is running");
}

bool runVelnora(const QProcessEnvironment& environment, const QString& command)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELNORA_BINARY), {command});
    // A timeout and a nonzero exit status both give false.
    return process.waitForFinished(int(serviceStartLimit.count())) && process.exitCode() == 0;
}

LoggedService::LoggedService()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        // Only complete lines are consumed; a trailing partial line stays in `m_pending` for the
        // next read. For example, "a\nb" yields the line "a" and keeps "b".
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            // The stamp is when the line was read here, not when the service wrote it.
            m_lines.append({m_clock.elapsed(), QString::fromUtf8(line)});
            m_output += line + '\n';
        }
    });
}

LoggedService::~LoggedService()
{
    // Waiting after the kill means the child has ended before the QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished();
}

bool LoggedService::start(const QProcessEnvironment& environment)
{
    // The clock starts before the process so every line's `at` counts from this call.
    m_clock.start();
    m_process.setProcessEnvironment(environment);
    // script's `--return` passes on the child's exit status, `--flush` forwards output as it
    // comes, and the typescript goes to `/dev/null`.
    m_process.start(QStringLiteral("script"), {QStringLiteral("--quiet"), QStringLiteral("--flush"), QStringLiteral("--return"),
                                               QStringLiteral("--command"), QStringLiteral("exec ") + QStringLiteral(VELNORA_BINARY),
                                               QStringLiteral("/dev/null")});
    return waitUntil([&] { return m_output.contains("Velnora is running") || m_process.state() == QProcess::NotRunning; },
                     serviceStartLimit)
        && m_output.contains("Velnora is running");
}

qsizetype LoggedService::find(qsizetype from, const QString& prefix) const
{
    for (qsizetype i = from; i < m_lines.size(); ++i) {
        if (m_lines[i].text.startsWith(prefix))
            return i;
    }
    return -1;
}

bool LoggedService::stop()
{
    m_process.terminate();
    return m_process.waitForFinished(10000);
}

void answerEveryTake(HttpTestServer& server, const QString& transcript)
{
    server.setHandler([transcript](const HttpTestServer::Request& request) {
        // Requests other than POST get a default-constructed response.
        return request.method == "POST" ? HttpTestServer::Response{200, googleSpeechAnswer(transcript)}
                                        : HttpTestServer::Response{};
    });
}

} // namespace velnora::test
