/*
 * Builds a fresh speech service for each test against a loopback HTTP server, a hand-stepped clock
 * and fake inhibitor and on-device services, then drives transcriptions to their end. start()
 * installs a callback that stores the outcome, and finish() waits for either that outcome or a new
 * failure line in the captured log. The log capture is the state the helpers share: uploads and
 * failures are found by substring over its lines. build() must be called again whenever the
 * endpoint changes.
 */
#pragma once

#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"

#include "support/HttpTestServer.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include "ProviderFixture.h"

#include <QTemporaryFile>

#include <optional>

namespace velnora::test {

// A speech service wired to a loopback server, a virtual clock and fake system services.
class SpeechServiceTest : public ::testing::Test {
protected:
    using Response = HttpTestServer::Response;
    using Request = HttpTestServer::Request;

    void SetUp() override
    {
        resetStores();
        build(server.url());
    }

    void build(const QUrl& url)
    {
        // Teardown runs in reverse of construction: the service was handed *settings, and settings
        // was handed *catalog, so each one goes before what it was given.
        service.reset();
        settings.reset();
        catalog.reset();
        // Every endpoint slot points at the one server URL, so all providers' traffic lands there;
        // "builtin-key" is the key the Google request later carries in its query.
        const Endpoints endpoints{url, QStringLiteral("builtin-key"), url, url};
        catalog = std::make_unique<ModelCatalog>(clock, endpoints);
        settings = std::make_unique<ProviderSettings>(*catalog);
        service = std::make_unique<SpeechService>(
            SpeechService::Dependencies{clock, endpoints, inhibitor, onDevice, *settings, HttpLimits{}});
    }

    SpeechRequest take(SpeechProvider provider, const QString& key = QStringLiteral("sk-test")) const
    {
        return {jfkPath(), QStringLiteral("en-US"), provider, SpeechProviders::defaultModel(provider), key, false};
    }

    // Starts a transcription; `result` is set when it ends.
    void start(const SpeechRequest& request)
    {
        // Cleared so finish() cannot pick up a result left over from the previous transcription.
        result.reset();
        // handle is a QPointer, so it turns null once the job object is deleted;
        // CancellingEndsQuietly waits for that.
        handle = service->transcribe(request, [this](const SpeechResult& r) { result = r; });
    }

    // Runs a started transcription to its end, stepping the clock through each retry pause and
    // checking that the pause lasts exactly as long as it should.
    SpeechResult finish()
    {
        // pauses counts the failures already stepped past. Example: attempt 1 fails, so failures()
        // is 1 and pauses becomes 1; the clock moves 299 ms, then 1 ms, and 300 is logged. After
        // attempt 2 it moves 599 ms plus 1 ms, and 600 is logged.
        int pauses = 0;
        for (;;) {
            EXPECT_TRUE(waitUntil([&] { return result.has_value() || failures() > pauses; }));
            // If the wait timed out with neither condition met, the loop stops, so a hung run
            // returns "did not finish" instead of looping forever.
            if (result || failures() <= pauses)
                break;
            ++pauses;
            const int uploads = count(QStringLiteral("uploading…"));
            // Stopping 1 ms short shows that the next upload did not begin before the full pause
            // had passed.
            clock.advance(std::chrono::milliseconds(300 * pauses - 1));
            EXPECT_EQ(count(QStringLiteral("uploading…")), uploads) << "pause " << pauses << " ended early";
            clock.advance(std::chrono::milliseconds(1));
            pauseLog.append(300 * pauses);
        }
        return result.value_or(SpeechResult::otherFailure(QStringLiteral("did not finish")));
    }

    SpeechResult transcribe(const SpeechRequest& request)
    {
        start(request);
        return finish();
    }

    // Failure lines read like "attempt 1 failed: …", so this substring counts one per failed
    // attempt.
    int failures() const { return count(QStringLiteral(" failed: ")); }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& line : log.texts())
            n += line.contains(part) ? 1 : 0;
        return n;
    }

    static QString emptyFile(QTemporaryFile& file)
    {
        // Opening the QTemporaryFile creates it on disk with zero bytes; the caller must keep the
        // file object alive while the path is used.
        EXPECT_TRUE(file.open());
        return file.fileName();
    }

    ManualClock clock;
    HttpTestServer server;
    FakeInhibitor inhibitor;
    FakeOnDevice onDevice;
    LogCapture log;
    std::unique_ptr<ModelCatalog> catalog;
    std::unique_ptr<ProviderSettings> settings;
    std::unique_ptr<SpeechService> service;
    QPointer<SpeechJob> handle;
    std::optional<SpeechResult> result;
    QList<int> pauseLog;
};

} // namespace velnora::test
