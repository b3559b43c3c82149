/*
 * Drives the speech service end to end through the fixture's loopback server and virtual clock.
 * The tests cover the request shape per provider, checks that fail before any network use, how
 * HTTP answers and transport errors map to messages, retries with growing pauses, cancellation,
 * Gemini's one-time model switch, warm-up connections that the upload then reuses, the on-device
 * path and key verification. Most tests queue scripted answers, run transcribe(), then assert on
 * the result, the recorded requests, the captured log and that the inhibitor hold is back to zero.
 * One last test covers the logind inhibitor when no system bus is reachable.
 */
#include "providers/OpenAITranscriber.h"

#include "support/FlacBytes.h"

#include "SpeechServiceFixture.h"

#include "support/SpeechAnswers.h"
#include "support/TlsTestServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace velnora;
using namespace std::chrono_literals;
using velnora::test::SpeechServiceTest;

namespace {

// Two newline-separated JSON objects, the first with an empty result list; the expected transcript
// comes only from the second, so the empty leading object must be skipped.
const QByteArray googleAnswer = "{\"result\":[]}\n{\"result\":[{\"alternative\":[{\"transcript\":\"ask not what your country can do for you\"}]}]}\n";

} // namespace

TEST_F(SpeechServiceTest, GoogleUploadsTheRecordingAsItIs)
{
    QList<int> heldDuringUpload;
    // Samples the inhibitor count while the server is handling the upload, so the test can show
    // the hold is taken during the upload and released afterwards.
    server.setHandler([&](const Request&) {
        heldDuringUpload.append(inhibitor.held);
        return Response{200, googleAnswer};
    });
    const QByteArray audio = test::jfkBytes();
    // An empty key is passed on purpose: the Google path uses the built-in key from the endpoints
    // in its query and sends no Authorization header.
    const SpeechResult outcome = transcribe(take(SpeechProvider::google, QString()));
    ASSERT_TRUE(outcome.isSuccess()) << outcome.description().toStdString();
    EXPECT_EQ(outcome.transcript(), QStringLiteral("ask not what your country can do for you"));
    ASSERT_EQ(server.requests().size(), 1);
    const Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/speech-api/v2/recognize");
    EXPECT_EQ(request.query, "output=json&client=chromium&lang=en-US&key=builtin-key");
    EXPECT_EQ(request.header("Content-Type"), "audio/x-flac; rate=16000");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    // The body must equal the file's raw bytes, with no re-encoding.
    EXPECT_EQ(request.body, audio);
    EXPECT_EQ(heldDuringUpload, QList<int>{1});
    EXPECT_EQ(inhibitor.held, 0);
    EXPECT_EQ(inhibitor.reasons, QStringList{QStringLiteral("Uploading audio for transcription")});
    // Exactly three lines are logged; the byte count in the first line is the recording's size.
    EXPECT_EQ(log.texts(), (QStringList{QStringLiteral("transcribe start: provider=google bytes=%1").arg(audio.size()),
                                        QStringLiteral("attempt 1 uploading…"), QStringLiteral("attempt 1 got http=200")}));
}

TEST_F(SpeechServiceTest, OpenAIAndGeminiRequestsThroughTheService)
{
    const QByteArray audio = test::jfkBytes();
    // The text carries a leading space and a trailing " \n", and the expected transcript has both
    // trimmed.
    server.enqueue(Response{200, R"({"text":" And so, my fellow Americans \n"})"});
    SpeechRequest request = take(SpeechProvider::openAI, QStringLiteral("sk-live"));
    // The language is overridden so the check below can show it reaching the multipart body.
    request.language = QStringLiteral("pt-BR");
    SpeechResult outcome = transcribe(request);
    EXPECT_EQ(outcome.transcript(), QStringLiteral("And so, my fellow Americans"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/v1/audio/transcriptions");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-live");
    // The boundary is a fixed string, which is what allows the body to be compared byte for byte
    // with one built by OpenAITranscriber::body.
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "multipart/form-data; boundary=DzdjxswCfospnph2m6k0f");
    EXPECT_EQ(server.requests()[0].body, OpenAITranscriber::body(audio, QStringLiteral("gpt-4o-mini-transcribe"), QStringLiteral("pt-BR"), false));

    server.enqueue(Response{200, R"({"candidates":[{"content":{"parts":[{"text":"ask not"}]}}]})"});
    outcome = transcribe(take(SpeechProvider::gemini, QStringLiteral("g-live")));
    EXPECT_EQ(outcome.transcript(), QStringLiteral("ask not"));
    // Recorded requests pile up across transcriptions, so the Gemini request sits at index 1.
    ASSERT_EQ(server.requests().size(), 2);
    const auto& gemini = server.requests()[1];
    EXPECT_EQ(gemini.path, "/v1beta/models/gemini-3.6-flash:generateContent");
    // The Gemini key travels in the x-goog-api-key header, never in the URL query.
    EXPECT_EQ(gemini.query, "");
    EXPECT_EQ(gemini.header("x-goog-api-key"), "g-live");
    EXPECT_EQ(gemini.header("Content-Type"), "application/json");
    // Gemini gets the audio as base64 inside its JSON body rather than as raw bytes.
    EXPECT_TRUE(gemini.body.contains(audio.toBase64()));
}

TEST_F(SpeechServiceTest, PreconditionsFailBeforeAnyNetworkUse)
{
    QTemporaryFile empty;
    QTemporaryFile noSamples;
    ASSERT_TRUE(noSamples.open());
    noSamples.write(test::flacWithoutSamples());
    noSamples.close();
    // A model is installed, yet the local case below still expects the unreadable-recording
    // message.
    onDevice.installed = {LocalModelVariant::turbo};
    struct Case {
        QString file;
        SpeechProvider provider;
        QString key;
        QString expected;
    };
    // An empty file, a missing path and a FLAC with no samples all give the same unreadable
    // message; a readable file with no key fails on the key instead.
    const Case cases[] = {
        {emptyFile(empty), SpeechProvider::openAI, QString(), QStringLiteral("The recording could not be read, so there was nothing to send.")},
        {QStringLiteral("/nonexistent/take.flac"), SpeechProvider::google, QString(), QStringLiteral("The recording could not be read, so there was nothing to send.")},
        {noSamples.fileName(), SpeechProvider::google, QString(), QStringLiteral("The recording could not be read, so there was nothing to send.")},
        {noSamples.fileName(), SpeechProvider::local, QString(), QStringLiteral("The recording could not be read, so there was nothing to send.")},
        {test::jfkPath(), SpeechProvider::openAI, QString(), QStringLiteral("OpenAI needs an API key. Add one in Settings → Providers.")},
        {test::jfkPath(), SpeechProvider::gemini, QString(), QStringLiteral("Google Gemini needs an API key. Add one in Settings → Providers.")},
    };
    for (const Case& c : cases) {
        SpeechRequest request = take(c.provider, c.key);
        request.fileName = c.file;
        const SpeechResult outcome = transcribe(request);
        EXPECT_EQ(outcome.description(), c.expected);
    }
    // Across all cases: no connection, no on-device call, no inhibitor hold and no log line, so
    // each check runs before any of these.
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(onDevice.calls.isEmpty());
    EXPECT_TRUE(inhibitor.reasons.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SpeechServiceTest, HttpAnswersAreNeverRetried)
{
    struct Case {
        SpeechProvider provider;
        Response response;
        QString expected;
    };
    // A JSON error message wins over the status text, and non-JSON bodies fall back to per-status
    // wording. An error object beats a "text" field even at 200, and a 9 MiB body is reported as
    // unexpected rather than parsed.
    const Case cases[] = {
        {SpeechProvider::openAI, {401, R"({"error":{"message":"Incorrect API key provided."}})"}, QStringLiteral("Incorrect API key provided.")},
        {SpeechProvider::openAI, {401, "<html>Unauthorized</html>", {{"Content-Type", "text/html"}}},
         QStringLiteral("The provider rejected the API key (HTTP 401). Check it in Settings → Providers.")},
        {SpeechProvider::gemini, {403, "{}"}, QStringLiteral("The provider rejected the API key (HTTP 403). Check it in Settings → Providers.")},
        {SpeechProvider::google, {429, ""}, QStringLiteral("Rate limit or quota reached (HTTP 429). Wait a moment, or switch provider in Settings.")},
        {SpeechProvider::google, {503, "Service Unavailable"}, QStringLiteral("The provider returned an unexpected response (HTTP 503).")},
        {SpeechProvider::google, {500, R"({"error":{"message":"Internal error"}})"}, QStringLiteral("Internal error")},
        {SpeechProvider::openAI, {200, R"({"error":{"message":"Audio file is too short."},"text":"x"})"}, QStringLiteral("Audio file is too short.")},
        {SpeechProvider::google, {200, QByteArray(9 * 1024 * 1024, 'x')}, QStringLiteral("The provider returned an unexpected response (HTTP 200).")},
    };
    for (const Case& c : cases) {
        // Taken before each case because requests accumulate; exactly one more afterwards shows
        // nothing was retried.
        const qsizetype before = server.requests().size();
        server.enqueue(c.response);
        // Cleared so the upload count below covers only this case.
        log.clear();
        const SpeechResult outcome = transcribe(take(c.provider));
        EXPECT_EQ(outcome.description(), c.expected);
        EXPECT_EQ(server.requests().size(), before + 1) << c.expected.toStdString();
        EXPECT_EQ(count(QStringLiteral("uploading…")), 1);
        EXPECT_EQ(inhibitor.held, 0);
    }
}

TEST_F(SpeechServiceTest, OddAnswersGiveAnEmptyTranscript)
{
    // Non-JSON, empty and binary bodies at HTTP 200 all count as success with an empty transcript,
    // for each of the three network providers.
    const Response answers[] = {
        {200, "<html>not json</html>", {{"Content-Type", "text/html"}}},
        {200, "", {{"Content-Type", "application/octet-stream"}}},
        {200, QByteArray("\x00\xff\xfe{", 4)},
    };
    for (SpeechProvider provider : {SpeechProvider::google, SpeechProvider::openAI, SpeechProvider::gemini}) {
        for (const Response& answer : answers) {
            server.enqueue(answer);
            const SpeechResult outcome = transcribe(take(provider));
            EXPECT_TRUE(outcome.isSuccess()) << outcome.description().toStdString();
            EXPECT_EQ(outcome.transcript(), QString());
        }
    }
}

TEST_F(SpeechServiceTest, TransientFailuresRetryOnFreshConnectionsWithShortPauses)
{
    // Scripted so each of the three attempts loses its connection, as the expected log below
    // records.
    server.enqueue(Response{200, googleAnswer, {}, 0ms, false, 0, false, {}, 3});
    const SpeechResult outcome = transcribe(take(SpeechProvider::google));
    const QString lost = TransportError::of(TransportError::Kind::networkConnectionLost).description;
    EXPECT_EQ(outcome.description(),
              QStringLiteral("Network error after 3 attempts: ") + lost
                  + QStringLiteral(" [-1005]\n\nThe connection was cut mid-request. A firewall (such as OpenSnitch or "
                                   "firewalld) or a VPN filter is the usual cause — check that Velnora is allowed to reach the network."));
    // The pause grows by 300 ms per failed attempt, and no pause follows the third, final attempt.
    EXPECT_EQ(pauseLog, (QList<int>{300, 600}));
    EXPECT_EQ(server.requests().size(), 3);
    // Three connections for three requests: each retry starts on a new connection.
    EXPECT_EQ(server.connectionCount(), 3);
    EXPECT_EQ(inhibitor.held, 0);
    const QStringList expected{
        QStringLiteral("attempt 1 uploading…"), QStringLiteral("attempt 1 failed: -1005 ") + lost,
        QStringLiteral("attempt 2 uploading…"), QStringLiteral("attempt 2 failed: -1005 ") + lost,
        QStringLiteral("attempt 3 uploading…"), QStringLiteral("attempt 3 failed: -1005 ") + lost,
    };
    // mid(1) skips the "transcribe start" line.
    EXPECT_EQ(log.texts().mid(1), expected);
    // lines[2] is the first "failed" line, and it is logged at Error level.
    EXPECT_EQ(log.lines()[2].level, log::Level::Error);
}

TEST_F(SpeechServiceTest, LostOnceThenAnswered)
{
    // The first answer is scripted to fail; the second answers normally.
    server.enqueue(Response{200, googleAnswer, {}, 0ms, false, 10});
    server.enqueue(Response{200, googleAnswer});
    const SpeechResult outcome = transcribe(take(SpeechProvider::google));
    EXPECT_EQ(outcome.transcript(), QStringLiteral("ask not what your country can do for you"));
    EXPECT_EQ(pauseLog, QList<int>{300});
    ASSERT_EQ(server.requests().size(), 2);
    // The retry resends the identical body on a different connection.
    EXPECT_EQ(server.requests()[0].body, server.requests()[1].body);
    EXPECT_NE(server.requests()[0].connection, server.requests()[1].connection);
    EXPECT_EQ(count(QStringLiteral("attempt 2 got http=200")), 1);
}

TEST_F(SpeechServiceTest, AKeptConnectionThatDropsTheUploadCostsAnAttempt)
{
    // The warm-up leaves a connection open; the server takes every upload and closes unanswered.
    server.setHandler([](const Request& request) {
        Response response{200, "{}"};
        response.closeUnanswered = request.method == "POST";
        return response;
    });
    QSignalSpy warmed(service.get(), &SpeechService::prewarmFinished);
    service->prewarm(SpeechProvider::openAI);
    ASSERT_TRUE(test::waitUntil([&] { return warmed.size() == 1; }));
    const SpeechResult outcome = transcribe(take(SpeechProvider::openAI));
    ASSERT_TRUE(outcome.error());
    EXPECT_EQ(outcome.error()->transport().kind, TransportError::Kind::networkConnectionLost);
    EXPECT_EQ(outcome.error()->attempts(), 3);
    // Three attempts are three uploads of the audio, never more.
    const auto uploads = std::count_if(server.requests().begin(), server.requests().end(), [](const Request& r) { return r.method == "POST"; });
    EXPECT_EQ(uploads, 3);
    EXPECT_EQ(count(QStringLiteral("uploading…")), 3);
}

TEST_F(SpeechServiceTest, AnUntrustedCertificateFailsAtOnce)
{
    // A TLS server whose certificate the service does not accept; the service is rebuilt to point
    // at it.
    test::TlsTestServer tls;
    build(tls.url());
    const SpeechResult outcome = transcribe(take(SpeechProvider::openAI));
    // Certificate failures are not retried: one attempt, and the error is reported at once.
    EXPECT_EQ(outcome.description(), QStringLiteral("Network error after 1 attempt: The certificate for this server is invalid. [-1202]"));
    EXPECT_EQ(tls.connections(), 1);
    // One connection but zero requests: the failure happened in the handshake, before any HTTP was
    // sent.
    EXPECT_EQ(tls.requests(), 0);
    EXPECT_EQ(inhibitor.held, 0);
}

TEST_F(SpeechServiceTest, TranscriptsLoseBidiControlsButKeepJoiners)
{
    // Overrides and isolates could make a name ending in "fdp.exe" read as one ending in "exe.pdf".
    const QString sent = QStringLiteral("report\u202Efdp.exe\u202C \u2066x\u2069 \u202Ay\u202B\u202D\u202Cz \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F469\u200D\U0001F4BB");
    const QString kept = QStringLiteral("reportfdp.exe x yz \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F469\u200D\U0001F4BB");
    server.enqueue(Response{200, QJsonDocument(QJsonObject{{QStringLiteral("text"), sent}}).toJson()});
    EXPECT_EQ(transcribe(take(SpeechProvider::openAI)).transcript(), kept);
    // The same filtering must apply to Google's answer format as well as OpenAI's JSON.
    server.enqueue(Response{200, test::googleSpeechAnswer(sent)});
    EXPECT_EQ(transcribe(take(SpeechProvider::google)).transcript(), kept);
}

TEST_F(SpeechServiceTest, TimeOutsRunOnTheClock)
{
    // Scripted to never answer, for all three attempts.
    server.enqueue(Response{200, {}, {}, 0ms, true, -1, false, {}, 3});
    start(take(SpeechProvider::openAI));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(server.waitForRequests(attempt));
        // At 59 s no attempt has ended; the next second reaches the 60 s timeout.
        clock.advance(59s);
        EXPECT_FALSE(result);
        clock.advance(1s);
        ASSERT_TRUE(test::waitUntil([&] { return result || failures() == attempt; }));
        if (attempt < 3)
            clock.advance(std::chrono::milliseconds(300 * attempt));
    }
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->description(), QStringLiteral("Network error after 3 attempts: The request timed out. [-1001]"));
    EXPECT_EQ(inhibitor.held, 0);
}

TEST_F(SpeechServiceTest, RefusedAndUnsupportedAddresses)
{
    // With the server shut down, each attempt's connection is refused, and refusals are retried
    // like other transient failures, with the same 300/600 pauses.
    server.shutDown();
    SpeechResult outcome = transcribe(take(SpeechProvider::gemini));
    // Refused, not cut: nothing went out, and no firewall hint.
    EXPECT_EQ(outcome.description(), QStringLiteral("Network error after 3 attempts: Could not connect to the server. [-1004]"));
    EXPECT_EQ(pauseLog, (QList<int>{300, 600}));

    // A failure that is not transient ends on the attempt where it happened.
    build(QUrl(QStringLiteral("gopher://127.0.0.1:1")));
    log.clear();
    outcome = transcribe(take(SpeechProvider::openAI));
    EXPECT_EQ(outcome.description(), QStringLiteral("Network error after 1 attempt: The address is not a supported web address. [-1002]"));
    EXPECT_EQ(count(QStringLiteral("uploading…")), 1);
    EXPECT_EQ(inhibitor.held, 0);
}

TEST_F(SpeechServiceTest, CancellingEndsQuietly)
{
    // The request reaches the server but gets no answer, which leaves the job waiting when it is
    // cancelled.
    server.enqueue(Response{200, {}, {}, 0ms, true});
    start(take(SpeechProvider::google));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(inhibitor.held, 1);
    ASSERT_TRUE(handle);
    handle->cancel();
    // cancel() must not call the completion callback itself; the cancelled result arrives later
    // from the event loop.
    EXPECT_FALSE(result) << "reported from inside cancel()";
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
    // A cancelled result has an empty description and logs no failure line.
    EXPECT_EQ(result->description(), QString());
    EXPECT_EQ(inhibitor.held, 0);
    EXPECT_EQ(failures(), 0);
    // After the cancelled result is reported, the job object is deleted and the QPointer turns
    // null.
    EXPECT_TRUE(test::waitUntil([&] { return handle.isNull(); }));

    // During a pause the next attempt starts and ends as cancelled.
    log.clear();
    // Scripted so that attempt 1 fails and the service enters its first retry pause.
    server.enqueue(Response{200, googleAnswer, {}, 0ms, false, 0});
    start(take(SpeechProvider::google));
    ASSERT_TRUE(test::waitUntil([&] { return failures() == 1; }));
    handle->cancel();
    // Stepping past the pause starts attempt 2, which logs its upload line yet ends cancelled,
    // with the server's request total still at two.
    clock.advance(300ms);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
    EXPECT_EQ(count(QStringLiteral("attempt 2 uploading…")), 1);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(inhibitor.held, 0);

    // Before it starts.
    start(take(SpeechProvider::google));
    // Cancelling right after start() means no request reaches the server.
    handle->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(SpeechServiceTest, GeminiSwitchesModelAtMostOnce)
{
    struct Case {
        QList<Response> answers;
        QString expected;
        QList<QByteArray> paths;
        QString storedModel;
    };
    const QByteArray first = "/v1beta/models/gemini-3.6-flash:generateContent";
    const QByteArray second = "/v1beta/models/gemini-4.0-flash:generateContent";
    // A model named in an error at 404, or even at 200, triggers one switch; a second named model
    // does not trigger another. A message naming the current model alongside another, one naming
    // no model, and an empty error all end without switching.
    const Case cases[] = {
        {{{404, R"({"error":{"message":"models/gemini-4.0-flash is what you want"}})"},
          {200, R"({"candidates":[{"content":{"parts":[{"text":"switched"}]}}]})"}},
         QStringLiteral("switched"), {first, second}, QStringLiteral("gemini-4.0-flash")},
        {{{200, R"({"error":{"message":"Use models/gemini-4.0-flash instead."}})"},
          {400, R"({"error":{"message":"models/gemini-5.0-flash also gone"}})"}},
         QStringLiteral("models/gemini-5.0-flash also gone"), {first, second}, QStringLiteral("gemini-4.0-flash")},
        {{{404, R"({"error":{"message":"models/gemini-3.6-flash is not found; try models/gemini-4.0-flash"}})"}},
         QStringLiteral("models/gemini-3.6-flash is not found; try models/gemini-4.0-flash"), {first}, QString()},
        {{{404, R"({"error":{"message":"no model named here"}})"}}, QStringLiteral("no model named here"), {first}, QString()},
        {{{404, "{}"}}, QStringLiteral("The provider returned an unexpected response (HTTP 404)."), {first}, QString()},
    };
    for (const Case& c : cases) {
        // Stores are reset and the service rebuilt so each case starts with no stored Gemini
        // model.
        test::resetStores();
        build(server.url());
        const qsizetype before = server.requests().size();
        for (const Response& answer : c.answers)
            server.enqueue(answer);
        log.clear();
        const SpeechResult outcome = transcribe(take(SpeechProvider::gemini));
        EXPECT_EQ(outcome.isSuccess() ? outcome.transcript() : outcome.description(), c.expected);
        QList<QByteArray> paths;
        for (qsizetype i = before; i < server.requests().size(); ++i)
            paths.append(server.requests()[i].path);
        EXPECT_EQ(paths, c.paths) << c.expected.toStdString();
        if (paths.size() == 2) {
            // A switched retry resends the same body to the new model's path.
            EXPECT_EQ(server.requests()[before].body, server.requests()[before + 1].body);
        }
        EXPECT_EQ(settings->models().value(QStringLiteral("gemini")), c.storedModel);
        // The switch line is logged only in cases that store a new model.
        EXPECT_EQ(count(QStringLiteral("gemini asked for gemini-4.0-flash — switching and retrying")), c.storedModel.isEmpty() ? 0 : 1);
        EXPECT_EQ(inhibitor.held, 0);
    }
    // Settings read anew from the catalog after the last case hold no Gemini model.
    ProviderSettings reloaded(*catalog);
    EXPECT_EQ(reloaded.models().value(QStringLiteral("gemini")), QString());
}

TEST_F(SpeechServiceTest, UnusableGeminiModelNameFailsWithoutSending)
{
    SpeechRequest request = take(SpeechProvider::gemini);
    // A model name with path segments and query characters is rejected before any connection, and
    // the message quotes the name.
    request.model = QStringLiteral("gemini/../../v1/evil?x=");
    const SpeechResult outcome = transcribe(request);
    EXPECT_FALSE(outcome.isSuccess());
    EXPECT_TRUE(outcome.description().contains(request.model));
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(inhibitor.held, 0);
}

TEST_F(SpeechServiceTest, WarmUpOpensTheConnectionTheUploadReuses)
{
    struct Case {
        SpeechProvider provider;
        QByteArray path;
    };
    // Each provider's warm-up hits its own path with HEAD.
    const Case cases[] = {{SpeechProvider::openAI, "/v1/models"}, {SpeechProvider::google, "/generate_204"}, {SpeechProvider::gemini, "/"}};
    for (const Case& c : cases) {
        // A fresh server per case keeps the connection count per case.
        test::HttpTestServer fresh;
        build(fresh.url());
        // HEAD gets a 401, and the warm-up still finishes; only the connection it opens matters.
        fresh.setHandler([](const Request& r) { return r.method == "HEAD" ? Response{401, "{}"} : Response{200, "{}"}; });
        QSignalSpy warmed(service.get(), &SpeechService::prewarmFinished);
        service->prewarm(c.provider);
        ASSERT_TRUE(test::waitUntil([&] { return warmed.size() == 1; }));
        ASSERT_EQ(fresh.requests().size(), 1);
        const Request& head = fresh.requests()[0];
        EXPECT_EQ(head.method, "HEAD");
        EXPECT_EQ(head.path, c.path);
        // The warm-up carries neither kind of credential header.
        EXPECT_FALSE(head.hasHeader("Authorization"));
        EXPECT_FALSE(head.hasHeader("x-goog-api-key"));
        EXPECT_TRUE(transcribe(take(c.provider)).isSuccess());
        ASSERT_EQ(fresh.requests().size(), 2);
        EXPECT_EQ(fresh.requests()[1].method, "POST");
        // One connection serves both the HEAD and the upload's POST.
        EXPECT_EQ(fresh.connectionCount(), 1) << c.path.toStdString();
    }
}

TEST_F(SpeechServiceTest, WarmUpFailuresAreIgnored)
{
    server.shutDown();
    QSignalSpy warmed(service.get(), &SpeechService::prewarmFinished);
    service->prewarm(SpeechProvider::google);
    ASSERT_TRUE(test::waitUntil([&] { return warmed.size() == 1; }));
    // A warm-up that cannot connect still emits prewarmFinished and logs nothing.
    EXPECT_TRUE(log.lines().isEmpty());
    // A warm-up that never hears back gives up after 5 seconds.
    test::HttpTestServer silent;
    build(silent.url());
    silent.enqueue(Response{200, {}, {}, 0ms, true});
    QSignalSpy warmedAgain(service.get(), &SpeechService::prewarmFinished);
    service->prewarm(SpeechProvider::gemini);
    ASSERT_TRUE(silent.waitForRequests(1));
    // The 5 s warm-up limit runs on the virtual clock: at 4999 ms it has not fired, and at 5000 ms
    // it has.
    clock.advance(4999ms);
    EXPECT_EQ(warmedAgain.size(), 0);
    clock.advance(1ms);
    EXPECT_TRUE(test::waitUntil([&] { return warmedAgain.size() == 1; }));
}

TEST_F(SpeechServiceTest, OnDevicePath)
{
    settings->setLocalModel(LocalModelVariant::accurate);
    const qint64 bytes = test::jfkBytes().size();
    SpeechResult outcome = transcribe(take(SpeechProvider::local, QString()));
    // With the accurate variant selected but nothing installed, the failure is a missing model;
    // one log line is written and no inhibitor hold is taken.
    EXPECT_EQ(outcome.description(), QStringLiteral("The offline model has not been downloaded yet. Open Settings → Providers and download it."));
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("transcribing on device, %1 bytes").arg(bytes)});
    EXPECT_TRUE(inhibitor.reasons.isEmpty());
    service->prewarm(SpeechProvider::local);
    // Warming up the local provider does nothing while the chosen variant is missing.
    EXPECT_TRUE(onDevice.warmed.isEmpty());

    onDevice.installed = {LocalModelVariant::accurate};
    SpeechRequest request = take(SpeechProvider::local, QString());
    request.followSpoken = true;
    outcome = transcribe(request);
    EXPECT_EQ(outcome.transcript(), QStringLiteral("on device"));
    // The fake records the path, language, variant and the flag set above for each call.
    EXPECT_EQ(onDevice.calls.last(), test::jfkPath() + QStringLiteral(" en-US accurate 1"));
    service->prewarm(SpeechProvider::local);
    EXPECT_EQ(onDevice.warmed, QList<LocalModelVariant>{LocalModelVariant::accurate});
    // The on-device path never touches the server.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(SpeechServiceTest, UnavailableEngineReportsAMissingModel)
{
    const Endpoints endpoints = Endpoints::fromEnvironment();
    // An unavailable engine reports the local model as missing.
    SpeechService plain({clock, endpoints, inhibitor, OnDeviceEngine::unavailable(), *settings, HttpLimits{}});
    std::optional<SpeechResult> outcome;
    plain.transcribe(take(SpeechProvider::local, QString()), [&](const SpeechResult& r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->error()->kind(), SpeechError::Kind::modelMissing);
}

TEST_F(SpeechServiceTest, UnavailableEngineAsksTheInstalledCheckItIsGiven)
{
    const Endpoints endpoints = Endpoints::fromEnvironment();
    // The installed check given here reports only the accurate variant as present.
    UnavailableOnDeviceEngine engine([](LocalModelVariant variant) { return variant == LocalModelVariant::accurate; });
    SpeechService plain({clock, endpoints, inhibitor, engine, *settings, HttpLimits{}});
    struct Case {
        LocalModelVariant variant;
        std::optional<SpeechError::Kind> kind;
        QString description;
    };
    const Case cases[] = {
        {LocalModelVariant::turbo, SpeechError::Kind::modelMissing, SpeechError::modelMissing().description()},
        {LocalModelVariant::accurate, std::nullopt, QStringLiteral("The offline recognizer is not available in this build.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LocalModelVariants::raw(c.variant).toStdString());
        settings->setLocalModel(c.variant);
        std::optional<SpeechResult> outcome;
        plain.transcribe(take(SpeechProvider::local, QString()), [&](const SpeechResult& r) { outcome = r; });
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->isSuccess());
        // Maps a result with no error object to nullopt, so both cases compare the same way.
        EXPECT_EQ(outcome->error() ? std::optional(outcome->error()->kind()) : std::nullopt, c.kind);
        EXPECT_EQ(outcome->description(), c.description);
    }
}

TEST_F(SpeechServiceTest, VerifyKeyVerdicts)
{
    struct Case {
        SpeechProvider provider;
        QString key;
        std::optional<Response> answer;
        QString expected;
    };
    // Empty keys, and providers that need no key, get a verdict with no request. Otherwise a GET
    // checks the key, and a JSON error message, the status, or "Key works." becomes the verdict.
    const Case cases[] = {
        {SpeechProvider::openAI, QString(), std::nullopt, QStringLiteral("Enter a key first.")},
        {SpeechProvider::google, QStringLiteral("x"), std::nullopt, QStringLiteral("No key needed.")},
        {SpeechProvider::local, QStringLiteral("x"), std::nullopt, QStringLiteral("No key needed.")},
        {SpeechProvider::openAI, QStringLiteral("  "), Response{200, "{}"}, QStringLiteral("Key works.")},
        {SpeechProvider::gemini, QStringLiteral("g"), Response{400, R"({"error":{"message":"API key not valid."}})"}, QStringLiteral("API key not valid.")},
        {SpeechProvider::openAI, QStringLiteral("o"), Response{500, "<html>"}, QStringLiteral("Rejected (HTTP 500).")},
        // The status is the verdict, however much body follows it.
        {SpeechProvider::openAI, QStringLiteral("o"), Response{200, QByteArray(9 * 1024 * 1024, 'x')}, QStringLiteral("Key works.")},
    };
    for (const Case& c : cases) {
        const qsizetype before = server.requests().size();
        if (c.answer)
            server.enqueue(*c.answer);
        std::optional<QString> verdict;
        service->verifyKey(c.provider, QStringLiteral("ignored"), c.key, [&](const QString& v) { verdict = v; });
        // The verdict is never given synchronously, even when no request is needed.
        EXPECT_FALSE(verdict);
        ASSERT_TRUE(test::waitUntil([&] { return verdict.has_value(); }));
        EXPECT_EQ(*verdict, c.expected);
        ASSERT_EQ(server.requests().size(), before + (c.answer ? 1 : 0));
        if (!c.answer)
            continue;
        const Request& request = server.requests().last();
        EXPECT_EQ(request.method, "GET");
        if (c.provider == SpeechProvider::openAI) {
            EXPECT_EQ(request.path, "/v1/models");
            // A whitespace-only key is still sent; for "  " the expected header trims to just
            // "Bearer".
            EXPECT_EQ(request.header("Authorization"), ("Bearer " + c.key.toUtf8()).trimmed());
        } else {
            EXPECT_EQ(request.path, "/v1beta/models");
            EXPECT_EQ(request.header("x-goog-api-key"), c.key.toUtf8().trimmed());
        }
    }
    // With the server gone, the verdict names the provider and the connection failure.
    server.shutDown();
    std::optional<QString> verdict;
    service->verifyKey(SpeechProvider::openAI, QString(), QStringLiteral("o"), [&](const QString& v) { verdict = v; });
    ASSERT_TRUE(test::waitUntil([&] { return verdict.has_value(); }));
    EXPECT_EQ(*verdict, QStringLiteral("Could not reach OpenAI: Could not connect to the server."));
}

TEST(LogindInhibitorTest, DoesNothingWithoutASystemBus)
{
    // Points the system bus at a socket that does not exist, so no bus can be reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velnora-test-bus");
    auto hold = IdleInhibitor::logind().inhibit(QStringLiteral("Uploading audio for transcription"));
    // inhibit() still returns a non-empty hold, and releasing it must go through without a bus.
    EXPECT_TRUE(hold);
    hold.reset();
}
