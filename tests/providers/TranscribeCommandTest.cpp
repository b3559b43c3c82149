/*
 * Drives the cli::transcribe, cli::key and cli::models commands in-process against one HTTP test
 * server and checks their exit codes and exact stdout and stderr text. SetUpTestSuite runs before
 * any command because the provider endpoints and the Google key are read from the environment
 * once. Each test then queues answers with enqueue or installs a handler with setHandler, and
 * inspects server->requests() afterwards. run() gives each command strings for its output and
 * error streams plus a fixed input, so an Outcome can be compared whole. Request counts taken
 * before a run show whether anything was sent.
 */
#include "cli/CommandLine.h"

#include "common/FlacReader.h"
#include "support/FlacBytes.h"
#include "support/HttpTestServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "ProviderFixture.h"

#include <gtest/gtest.h>

using namespace velnora;
using Response = test::HttpTestServer::Response;

namespace {

// Result of one command run: its return value and everything it wrote to its two streams.
struct Outcome {
    int exitCode;
    QString out;
    QString err;
};

// The commands use the shared services, whose endpoints come from the environment once.
class TranscribeCommandTest : public ::testing::Test {
protected:
    // Points all three provider URLs at the one server before any test runs, because the shared
    // services read these variables once.
    static void SetUpTestSuite()
    {
        server = new test::HttpTestServer;
        const QByteArray url = server->url().toString().toUtf8();
        for (const char* name : {"VELNORA_GOOGLE_SPEECH_URL", "VELNORA_OPENAI_URL", "VELNORA_GEMINI_URL"})
            qputenv(name, url);
        // This key reaches the Google request query, checked as key=cli-key in the first test.
        qputenv("VELNORA_GOOGLE_SPEECH_KEY", "cli-key");
        test::resetStores();
    }
    // Runs once after the last test, so every test shares one server, its queued answers and its
    // recorded requests.
    static void TearDownTestSuite() { delete server; }

    // The arguments are argv-style, with the command's own name first; the return value is the
    // command's exit code together with the captured text.
    static Outcome run(int (*command)(const QStringList&, cli::Io&), const QStringList& arguments, const QByteArray& input = {})
    {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // The input lambda captures input by reference, which holds because io does not outlive
        // this call; key set reads the typed key from it.
        cli::Io io{outStream, errStream, [&] { return input; }};
        const int code = command(arguments, io);
        return {code, out, err};
    }

    static test::HttpTestServer* server;
};

test::HttpTestServer* TranscribeCommandTest::server = nullptr;

// Every test transcribes this recording; after conversion it lasts about 11 seconds, as the sample
// count check shows.
const QString file = test::jfkPath();

} // namespace

TEST_F(TranscribeCommandTest, TranscribesAndRewritesUnlessRaw)
{
    // The transcript sits at result[0].alternative[0].transcript.
    const QByteArray answer = R"({"result":[{"alternative":[{"transcript":"کامیت ها را پوش کن"}]}]})";
    // This one queued answer serves both runs of the test; the second run queues nothing.
    server->enqueue(Response{200, answer, {}, {}, false, -1, false, {}, 2});
    Outcome outcome = run(cli::transcribe, {QStringLiteral("transcribe"), file, QStringLiteral("--language"), QStringLiteral("fa-IR")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // Without --raw the transcript is rewritten: "کامیت ها" becomes "commits" and "پوش" becomes
    // "push", and the rest is unchanged.
    EXPECT_EQ(outcome.out, QStringLiteral("commits را push کن\n"));
    const auto& request = server->requests().last();
    // lang comes from --language and key from VELNORA_GOOGLE_SPEECH_KEY, after the fixed output
    // and client parameters.
    EXPECT_EQ(request.query, "output=json&client=chromium&lang=fa-IR&key=cli-key");
    // The recording as a take (16 kHz mono FLAC, checked below), not the 44.1 kHz stereo original.
    EXPECT_TRUE(request.body.startsWith("fLaC"));
    EXPECT_LT(request.body.size(), test::jfkBytes().size());

    outcome = run(cli::transcribe, {QStringLiteral("transcribe"), file, QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("--raw")});
    // With --raw the server's transcript is printed as it came, plus a newline.
    EXPECT_EQ(outcome.out, QStringLiteral("کامیت ها را پوش کن\n"));
}

TEST_F(TranscribeCommandTest, AnyAudioFileIsSentAsA16kMonoFlacAndOtherFilesAreNotSent)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    // sox turns the FLAC into a 16-bit WAV, so the loop sends one WAV input and one FLAC input,
    // and both must be re-encoded the same way; the test stops if sox fails.
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {file, QStringLiteral("-b"), QStringLiteral("16"), wav}), 0);
    // A text file with a .flac name, so the refusal must come from its content and not from its
    // extension.
    const QString text = dir.filePath(QStringLiteral("notes.flac"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("these are notes, not audio\n");
    notes.close();

    for (const QString& input : {wav, file}) {
        SCOPED_TRACE(input.toStdString());
        // Counted before each run so that exactly one request per run can be asserted.
        const qsizetype before = server->requests().size();
        server->enqueue(Response{200, R"({"result":[{"alternative":[{"transcript":"and so"}]}]})"});
        const Outcome outcome = run(cli::transcribe, {QStringLiteral("transcribe"), input, QStringLiteral("--raw")});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        ASSERT_EQ(server->requests().size(), before + 1);
        // readFlac takes a path, so the uploaded body is written to a temporary file first.
        QTemporaryFile uploaded;
        ASSERT_TRUE(uploaded.open());
        uploaded.write(server->requests().last().body);
        uploaded.close();
        const auto flac = readFlac(uploaded.fileName());
        ASSERT_TRUE(flac) << "the upload is not a FLAC file";
        EXPECT_EQ(flac->sampleRate, 16000u);
        EXPECT_EQ(flac->channels, 1u);
        // 11 s at 16 kHz is 176000 samples; the 0.1 s tolerance allows 1600 samples either way.
        EXPECT_NEAR(double(flac->totalSamples) / 16000, 11.0, 0.1);
    }

    const qsizetype before = server->requests().size();
    // No answer is queued; the request count check below shows the file is refused before anything
    // is sent.
    const Outcome refused = run(cli::transcribe, {QStringLiteral("transcribe"), text});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("velnora: ") + text + QStringLiteral(" is not an audio file that can be read")))
        << refused.err.toStdString();
    EXPECT_EQ(server->requests().size(), before) << "something was sent";
}

TEST_F(TranscribeCommandTest, AFileWithoutASampleIsNeverSent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silence.flac"));
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // A FLAC stream with no samples gets its own message, unlike the non-audio file in the
    // previous test.
    empty.write(test::flacWithoutSamples());
    empty.close();
    const qsizetype before = server->requests().size();
    const Outcome outcome = run(cli::transcribe, {QStringLiteral("transcribe"), path});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, QStringLiteral("The recording could not be read, so there was nothing to send.\n"));
    EXPECT_EQ(outcome.out, QString());
    EXPECT_EQ(server->requests().size(), before) << "something was sent";
}

TEST_F(TranscribeCommandTest, FailuresPrintTheErrorTextExactly)
{
    struct Case {
        QStringList arguments;
        QString err;
    };
    // Each argument set follows the file. Every case must end with exit 1, exactly this stderr and
    // nothing on stdout; at this point openAI has no saved key.
    const Case cases[] = {
        {{QStringLiteral("--provider"), QStringLiteral("openAI")}, QStringLiteral("OpenAI needs an API key. Add one in Settings → Providers. Or run: velnora key set openAI.\n")},
        {{QStringLiteral("--provider"), QStringLiteral("local")},
         QStringLiteral("The offline model has not been downloaded yet. Open Settings → Providers and download it. Or run: "
                        "velnora model download turbo.\n")},
        {{QStringLiteral("--language"), QStringLiteral("xx-YY")},
         QStringLiteral("velnora: unknown language code \"xx-YY\"; velnora languages lists them.\n")},
        {{QStringLiteral("--provider"), QStringLiteral("Whisper")}, QStringLiteral("velnora: the provider must be google, local, openAI or gemini.\n")},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(cli::transcribe, QStringList{QStringLiteral("transcribe"), file} + c.arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, QString());
    }
    // A 429 is reported with a fixed rate-limit text, not with the body "slow down".
    server->enqueue(Response{429, "slow down"});
    const Outcome limited = run(cli::transcribe, {QStringLiteral("transcribe"), file});
    EXPECT_EQ(limited.err, QStringLiteral("Rate limit or quota reached (HTTP 429). Wait a moment, or switch provider in Settings.\n"));
}

TEST_F(TranscribeCommandTest, AnAnswerCutBeforeItsTranscriptIsNoSuccess)
{
    // The built-in endpoint's first line carries no result; the connection ends before the second.
    Response cut;
    // The chunk size e is hex for 14: the 13 bytes of {"result":[]} plus its newline. No closing
    // zero-size chunk follows.
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
              "e\r\n{\"result\":[]}\n\r\n";
    // The connection closes after the raw bytes, so the reply ends mid-stream.
    cut.close = true;
    cut.repeat = 3;
    server->enqueue(cut);
    Outcome outcome = run(cli::transcribe, {QStringLiteral("transcribe"), file});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, QString());
    // Only a non-empty error is required here; its wording is not fixed.
    EXPECT_FALSE(outcome.err.isEmpty());

    // A whole answer with nothing recognised fails as a take does.
    server->enqueue(Response{200, "{\"result\":[]}\n"});
    // A complete answer with an empty result gets the exact no-speech text.
    outcome = run(cli::transcribe, {QStringLiteral("transcribe"), file});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, QString());
    EXPECT_EQ(outcome.err, QStringLiteral("No speech was recognized. Please try again.\n"));
}

TEST_F(TranscribeCommandTest, KeysAndModels)
{
    // From here on the handler answers requests by path. It returns a model list only for the
    // bearer token sk-cli, a transcript for any transcription call, and otherwise a 401 with an
    // error message.
    server->setHandler([](const test::HttpTestServer::Request& request) {
        if (request.path == "/v1/models" && request.header("Authorization") == "Bearer sk-cli")
            return Response{200, R"({"data":[{"id":"whisper-1"},{"id":"gpt-4o-transcribe"},{"id":"gpt-4o"}]})"};
        if (request.path == "/v1/audio/transcriptions")
            return Response{200, R"({"text":"from openai"})"};
        return Response{401, R"({"error":{"message":"Incorrect API key provided."}})"};
    });
    const QString noKey = QStringLiteral("velnora: no key is saved for OpenAI; save one with velnora key set openAI.\n");
    // Before any key is set, key test fails with noKey.
    Outcome tested = run(cli::key, {QStringLiteral("key"), QStringLiteral("test"), QStringLiteral("openAI")});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_EQ(tested.err, noKey);
    // A refused key fails the command with the provider's words; names take any letter case.
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("openai")}, "sk-wrong\n").exitCode, 0);
    // set only stores the key and exits 0 even for a wrong one; test with OPENAI then gets the 401
    // and prints its message after "velnora: ".
    tested = run(cli::key, {QStringLiteral("key"), QStringLiteral("test"), QStringLiteral("OPENAI")});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_EQ(tested.err, QStringLiteral("velnora: Incorrect API key provided.\n"));
    EXPECT_EQ(tested.out, QString());
    // The provider name matches in any case here too, and Google needs no server call.
    const Outcome google = run(cli::models, {QStringLiteral("models"), QStringLiteral("Google")});
    EXPECT_EQ(google.exitCode, 0);
    EXPECT_EQ(google.out, QStringLiteral("The built-in endpoint has no model choice.\n"));
    // The leading space and newline must be stripped: the handler accepts only "Bearer sk-cli"
    // exactly, and the next key test succeeds.
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("openAI")}, " sk-cli\n").exitCode, 0);
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("test"), QStringLiteral("openAI")}).out, QStringLiteral("Key works.\n"));
    // Only the two transcription ids are printed, in this order; gpt-4o from the same answer is
    // left out.
    EXPECT_EQ(run(cli::models, {QStringLiteral("models"), QStringLiteral("openAI")}).out,
              QStringLiteral("gpt-4o-transcribe\nwhisper-1\n"));
    const Outcome transcribed = run(cli::transcribe, {QStringLiteral("transcribe"), file, QStringLiteral("--provider"),
                                                      QStringLiteral("openAI"), QStringLiteral("--raw")});
    EXPECT_EQ(transcribed.out, QStringLiteral("from openai\n"));
    // No model was chosen, yet the multipart form names gpt-4o-transcribe.
    EXPECT_TRUE(server->requests().last().body.contains("name=\"model\"\r\n\r\ngpt-4o-transcribe\r\n"));
    // After remove, key test reports noKey again.
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("remove"), QStringLiteral("openAI")}).exitCode, 0);
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("test"), QStringLiteral("openAI")}).err, noKey);
    // Input that is only whitespace is refused as a key.
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("openAI")}, "  \n").exitCode, 1);
}

TEST_F(TranscribeCommandTest, ServerTextsReachTheTerminalWithoutEscapes)
{
    // The control characters ESC and BEL are removed, while the printable rest of the sequence,
    // "]0;owned", stays.
    server->enqueue(Response{200, R"({"result":[{"alternative":[{"transcript":"ask\u001b]0;owned\u0007 not"}]}]})"});
    Outcome outcome = run(cli::transcribe, {QStringLiteral("transcribe"), file, QStringLiteral("--raw")});
    EXPECT_EQ(outcome.out, QStringLiteral("ask]0;owned not\n"));
    // The error message loses its ESC and its trailing carriage return, and one newline ends it.
    server->enqueue(Response{500, R"({"error":{"message":"\u001b[2Jgone\r"}})"});
    outcome = run(cli::transcribe, {QStringLiteral("transcribe"), file});
    EXPECT_EQ(outcome.err, QStringLiteral("[2Jgone\n"));

    // Every request now gets the same list. The id with an ESC inside is dropped whole rather than
    // cleaned, and the output shows it.
    server->setHandler([](const test::HttpTestServer::Request&) {
        return Response{200, R"({"data":[{"id":"whisper-\u001b[31m-1"},{"id":"gpt-4o-transcribe"}]})"};
    });
    // A saved key is needed before models can query OpenAI.
    EXPECT_EQ(run(cli::key, {QStringLiteral("key"), QStringLiteral("set"), QStringLiteral("openAI")}, "sk-escape").exitCode, 0);
    EXPECT_EQ(run(cli::models, {QStringLiteral("models"), QStringLiteral("openAI")}).out, QStringLiteral("gpt-4o-transcribe\n"));
}
