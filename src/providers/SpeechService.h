#pragma once

#include "common/Clock.h"
#include "providers/Endpoints.h"
#include "providers/HttpExchange.h"
#include "providers/SpeechError.h"
#include "providers/SpeechProvider.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>


namespace velnora {

class IdleInhibitor;
class OnDeviceEngine;
class ProviderSettings;
class SpeechJob;

// One take to transcribe, with the settings read for it.
struct SpeechRequest {
    QString fileName;
    QString language;
    SpeechProvider provider = SpeechProvider::google;
    QString model;
    QString apiKey;
    bool followSpoken = false;
};

// The one way from a recorded take to text, whatever the provider; also warms the path to a
// provider and checks API keys. Everything runs on the main thread; waits never block it.
class SpeechService final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Clock& clock;
        Endpoints endpoints;
        IdleInhibitor& inhibitor;
        OnDeviceEngine& onDevice;
        ProviderSettings& settings;
        HttpLimits limits = {};
    };
    using Done = std::function<void(const SpeechResult&)>;

    explicit SpeechService(Dependencies dependencies, QObject* parent = nullptr);
    ~SpeechService() override;
    static SpeechService& shared();

    // Calls `done` exactly once from the event loop: the raw transcript (possibly empty), a
    // failure, or the cancellation. The handle cancels; it goes null once `done` has run.
    QPointer<SpeechJob> transcribe(const SpeechRequest& request, Done done);
    // As transcribe(), under the watchdog a take has (TranscriptionWatchdog): when its limit
    // passes, the transcription stops and fails with the time-out notice.
    QPointer<SpeechJob> transcribeWatched(const SpeechRequest& request, Done done);
    // Opens a connection in the warm session (or loads the on-device model). Reports nothing.
    void prewarm(SpeechProvider provider);
    // The one-line verdict on a key, passed to `done` from the event loop. `model` is ignored.
    void verifyKey(SpeechProvider provider, const QString& model, const QString& apiKey, std::function<void(const QString&)> done);

    // The "error"."message" of a JSON answer, if it has one.
    static std::optional<QString> providerMessage(const QByteArray& data);
    // The model named by the first "models/…" reference of a message.
    static std::optional<QString> suggestedModel(const QString& message);

Q_SIGNALS:
    // A warm-up request has ended, however it ended.
    void prewarmFinished();

private:
    friend class SpeechJob;
    HttpSession& warmSession();

    Dependencies m_deps;
    std::unique_ptr<HttpSession> m_warm;
};

// One request running through the speech service, to its transcript, failure or cancellation.
// Owned by the service; deletes itself after reporting.
class SpeechJob final : public QObject {
    Q_OBJECT
public:
    ~SpeechJob() override;
    // Ends the transcription as cancelled: at once during an upload, or when the current pause ends.
    void cancel();

private:
    friend class SpeechService;
    using Parser = std::function<std::variant<QString, SpeechError>(const QByteArray&)>;

    SpeechJob(SpeechService& service, const SpeechRequest& request, SpeechService::Done done);
    void start();
    void watch(std::chrono::milliseconds limit);
    void giveUp(std::chrono::milliseconds limit);
    void startCloud(QByteArray audio);
    void runLoop(const HttpRequest& request);
    void attempt(int number);
    void answered(int number, const HttpAnswer& answer);
    void loopEnded(const SpeechResult& result);
    void finish(const SpeechResult& result);

    SpeechService& m_service;
    SpeechRequest m_request;
    SpeechService::Done m_done;
    std::unique_ptr<class IdleInhibition> m_inhibition;
    std::unique_ptr<HttpSession> m_fresh;
    std::unique_ptr<Timer> m_pause;
    std::unique_ptr<Timer> m_watchdog;
    QPointer<HttpExchange> m_exchange;
    HttpRequest m_http;
    QByteArray m_body;
    Parser m_parse;
    std::function<void()> m_cancelOnDevice;
    TransportError m_lastError;
    bool m_switched = false;
    bool m_cancelled = false;
    bool m_finished = false;
};

} // namespace velnora
