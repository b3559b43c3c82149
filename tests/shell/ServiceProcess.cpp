#include "ServiceProcess.h"

#include "support/HttpTestServer.h"
#include "support/SpeechAnswers.h"
#include "support/WaitUntil.h"

namespace velnora::test {

bool startService(QProcess& service, const QProcessEnvironment& environment, QByteArray& output)
{
    service.setProcessEnvironment(environment);
    service.start(QStringLiteral(VELNORA_BINARY), {});
    waitUntil([&] {
        output += service.readAllStandardError();
        return output.contains("Velnora is running") || service.state() == QProcess::NotRunning;
    });
    return output.contains("Velnora is running");
}

bool runVelnora(const QProcessEnvironment& environment, const QString& command)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELNORA_BINARY), {command});
    return process.waitForFinished(15000) && process.exitCode() == 0;
}

void answerEveryTake(HttpTestServer& server, const QString& transcript)
{
    server.setHandler([transcript](const HttpTestServer::Request& request) {
        return request.method == "POST" ? HttpTestServer::Response{200, googleSpeechAnswer(transcript)}
                                        : HttpTestServer::Response{};
    });
}

} // namespace velnora::test
