#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace velnora::test {

class HttpTestServer;

// Starts the velnora service in `environment`; true once it says it is running. `output` gets
// what it has written to standard error so far.
bool startService(QProcess& service, const QProcessEnvironment& environment, QByteArray& output);
// Runs `velnora <command>` in `environment`; true when it finished with status 0.
bool runVelnora(const QProcessEnvironment& environment, const QString& command);
// The built-in speech endpoint, answering every take with `transcript`.
void answerEveryTake(HttpTestServer& server, const QString& transcript);

} // namespace velnora::test
