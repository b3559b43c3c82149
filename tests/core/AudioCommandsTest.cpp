/*
 * Runs the built command-line binary against a test sound server and checks its audio subcommands
 * end to end: record, sound play and take. Each test builds a PulseServer, either playing the test
 * recording or absent, and starts the binary with that server's environment. It then inspects the
 * exit status, stdout, stderr and any file written. For take, the binary's speech requests go to a
 * loopback HTTP endpoint served by this process, so the whole record, transcribe and rewrite path
 * runs with no outside service. Failures are expected as one exact stderr line and exit status 1.
 */
#include "PulseServer.h"

#include "common/FlacReader.h"
#include "support/HttpTestServer.h"
#include "support/SpeechAnswers.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velnora::test::HttpTestServer;
using velnora::test::PulseServer;

namespace {

// Exit status and UTF-8 decoded stdout and stderr of one finished run; exitCode is -1 until a run
// fills it.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const PulseServer& server, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(server.environment());
    process.start(QStringLiteral(VELNORA_BINARY), arguments);
    // Closing stdin at once means a command that reads input sees end of file instead of blocking.
    process.closeWriteChannel();
    // A non-fatal expectation: a run that outlives 30 s is reported, yet the test goes on with
    // whatever output was read.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(AudioCommands, RecordWritesTheTakeAndDescribesIt)
{
    PulseServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.play(PulseServer::jfkRecording()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("check.flac"));
    // A 1.5 s take into check.flac inside the temporary folder, which is removed with dir.
    const Outcome outcome = run(server, {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("1.5"), file});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // The first line names the capture source and its native format; the next expectation checks
    // the converted output format.
    EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("Recording from feed.monitor (44100 Hz, 2 channels, float) for 1.5 s")))
        << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("16000 Hz, 1 channel, 16-bit FLAC"))) << outcome.out.toStdString();
    const auto contents = velnora::readFlac(file);
    ASSERT_TRUE(contents);
    // The length comes from totalSamples at 16 kHz, so 24000 samples is 1.5 s; 0.2 s of slack
    // allows for start and stop latency.
    EXPECT_NEAR(double(contents->totalSamples) / 16000, 1.5, 0.2);
    // The printed duration must agree with the file to two decimals, so a file of 24160 samples
    // must be reported as ": 1.51 s".
    EXPECT_TRUE(outcome.out.contains(QStringLiteral(": %1 s").arg(double(contents->totalSamples) / 16000, 0, 'f', 2)));
}

TEST(AudioCommands, FailuresAreOneLineAndExitStatusOne)
{
    // Absent setup: no sound server, so there is no microphone to record from.
    PulseServer absent(PulseServer::Setup::absent);
    QTemporaryDir dir;
    // Each case pairs arguments with the exact stderr. "soon" fails argument parsing before any
    // recording, and cue names are case-sensitive: "pop" is refused here while "Pop" is accepted
    // below.
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("record"), dir.filePath(QStringLiteral("x.flac"))}, QStringLiteral("velnora: Could not start recording: No microphone was found.\n")},
        {{QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("soon"), QStringLiteral("x.flac")}, QStringLiteral("velnora: --seconds needs a positive number.\n")},
        {{QStringLiteral("sound"), QStringLiteral("play"), QStringLiteral("pop")},
         QStringLiteral("velnora: unknown sound \"pop\"; one of Pop, Bottle, Tink, Morse, Ping, Submarine, Frog, Blow, alert.\n")},
    };
    for (const auto& [arguments, error] : cases) {
        const Outcome outcome = run(absent, arguments);
        EXPECT_EQ(outcome.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_EQ(outcome.err, error);
    }
    // No server: the cue plays nowhere, which is no failure.
    EXPECT_EQ(run(absent, {QStringLiteral("sound"), QStringLiteral("play"), QStringLiteral("Pop")}).exitCode, 0);
    // No failed run left a file, including the first case, which named one in this folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(AudioCommands, TakeRecordsTranscribesAndPrintsTheRewrittenText)
{
    PulseServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.play(PulseServer::jfkRecording()));
    HttpTestServer speech;
    // POST requests get a speech answer whose transcript is the Persian words for twenty-five; any
    // other request gets a default-constructed response.
    speech.setHandler([](const HttpTestServer::Request& request) {
        return request.method == "POST"
            ? HttpTestServer::Response{200, velnora::test::googleSpeechAnswer(QStringLiteral("بیست و پنج"))}
            : HttpTestServer::Response{};
    });
    QProcessEnvironment environment = server.environment();
    // Points the binary's speech requests at the loopback endpoint instead of the public service.
    environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), speech.url().toString());
    QProcess take;
    take.setProcessEnvironment(environment);
    take.start(QStringLiteral(VELNORA_BINARY), {QStringLiteral("take"), QStringLiteral("--seconds"), QStringLiteral("1.5")});
    take.closeWriteChannel();
    // The loopback endpoint answers from this event loop, so wait in it.
    ASSERT_TRUE(velnora::test::waitUntil([&] { return take.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(take.exitCode(), 0) << take.readAllStandardError().toStdString();
    // Following the spoken language, the Persian number words become digits.
    EXPECT_EQ(take.readAllStandardOutput(), QByteArray("25\n"));
    // Exactly two requests reach the endpoint, and the last is the POST that the handler answers
    // with the transcript.
    ASSERT_EQ(speech.requests().count(), 2);
    EXPECT_EQ(speech.requests().last().method, QByteArray("POST"));
}

TEST(AudioCommands, TakeWithoutAMicrophoneFailsWithTheControllersMessage)
{
    PulseServer absent(PulseServer::Setup::absent);
    const Outcome outcome = run(absent, {QStringLiteral("take"), QStringLiteral("--seconds"), QStringLiteral("1")});
    EXPECT_EQ(outcome.exitCode, 1);
    // Unlike record's errors, this message has no "velnora: " prefix; empty stdout means no
    // transcript was printed.
    EXPECT_EQ(outcome.err, QStringLiteral("Could not start recording: No microphone was found.\n"));
    EXPECT_TRUE(outcome.out.isEmpty());
}
