/*
 * Turns a recorded take into text through one of four providers, and also warms connections and
 * checks API keys. transcribe() creates a SpeechJob parented to the service and starts it from the
 * event loop. start() checks the audio, then either hands the file to the on-device engine or, in
 * startCloud(), builds the provider's request, body and parser. attempt() sends over the shared
 * warm session, or a fresh one on retries. answered() retries transient transport failures for up
 * to three attempts, loopEnded() may switch a Gemini model once, and finish() reports once and
 * schedules the job's deletion.
 */
#include "providers/SpeechService.h"

#include "common/Log.h"
#include "providers/FlacHeader.h"
#include "providers/GeminiTranscriber.h"
#include "providers/GoogleSpeechEndpoint.h"
#include "providers/IdleInhibitor.h"
#include "providers/OnDeviceEngine.h"
#include "providers/OpenAITranscriber.h"
#include "providers/ProviderSettings.h"
#include "providers/ServerText.h"
#include "providers/TranscriptionWatchdog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace velnora {
namespace {

// Counts the first attempt as well: one send plus at most two retries, with pauses of 300 ms and
// then 600 ms.
constexpr int maxAttempts = 3;

// A zero-delay single shot: the work runs on the next event-loop pass, and it is dropped if
// context is destroyed first. Callbacks therefore never run inside the caller's own call.
void later(QObject* context, std::function<void()> work) { QTimer::singleShot(0, context, std::move(work)); }

} // namespace

SpeechService::SpeechService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

SpeechService::~SpeechService()
{
    // Jobs are children: they go first, while the warm session still exists.
    qDeleteAll(findChildren<SpeechJob*>(QString(), Qt::FindDirectChildrenOnly));
}

SpeechService& SpeechService::shared()
{
    // A heap object held by a function-local static and deleted nowhere here.
    static SpeechService* service = new SpeechService({Clock::system(), Endpoints::shared(), IdleInhibitor::logind(),
                                                       OnDeviceEngine::shared(), ProviderSettings::shared()});
    return *service;
}

HttpSession& SpeechService::warmSession()
{
    // Created on first use and kept for the service's life, so prewarm(), verifyKey() and first
    // attempts share its connections.
    if (!m_warm)
        m_warm = makeSession();
    return *m_warm;
}

QPointer<SpeechJob> SpeechService::transcribe(const SpeechRequest& request, Done done)
{
    auto* transcription = new SpeechJob(*this, request, std::move(done));
    // The start is deferred, so the caller gets the handle before any work and can keep it or
    // cancel it before the audio is read. Because the job is the timer's context, a job deleted
    // first never starts.
    later(transcription, [transcription] { transcription->start(); });
    return transcription;
}

QPointer<SpeechJob> SpeechService::transcribeWatched(const SpeechRequest& request, Done done)
{
    QPointer<SpeechJob> transcription = transcribe(request, std::move(done));
    // The limit comes from the recording's length. A 20-second take gives max(60 + 1.5 × 20, 75) =
    // 90 s.
    transcription->watch(TranscriptionWatchdog::limit(TranscriptionWatchdog::recordingSeconds(request.fileName)));
    return transcription;
}

void SpeechService::prewarm(SpeechProvider provider)
{
    // For local, only an installed model is warmed, and this path returns without emitting
    // prewarmFinished.
    if (provider == SpeechProvider::local) {
        const LocalModelVariant variant = m_deps.settings.localModel();
        if (m_deps.onDevice.isInstalled(variant))
            m_deps.onDevice.warmUp(variant);
        return;
    }
    QUrl target;
    switch (provider) {
    case SpeechProvider::google:
        target = Endpoints::at(m_deps.endpoints.googleSpeech, QStringLiteral("/generate_204"));
        break;
    case SpeechProvider::openAI:
        target = Endpoints::at(m_deps.endpoints.openAI, QStringLiteral("/v1/models"));
        break;
    // gemini lands here; local returned above.
    default:
        target = Endpoints::at(m_deps.endpoints.gemini, QStringLiteral("/"));
        break;
    }
    // The service may be gone by the time the answer arrives, so the callback goes through a
    // guarded pointer.
    QPointer<SpeechService> self(this);
    // A bodiless HEAD with a 5-second time-out; its answer is ignored and any outcome emits
    // prewarmFinished.
    HttpExchange::send(warmSession(), m_deps.clock, m_deps.limits, {"HEAD", target, {}, std::chrono::seconds(5)}, {},
                       [self](const HttpAnswer&) {
                           if (self)
                               Q_EMIT self->prewarmFinished();
                       });
}

void SpeechService::verifyKey(SpeechProvider provider, const QString&, const QString& apiKey,
                              std::function<void(const QString&)> done)
{
    // The empty key is tested first, so an empty key for google gets "Enter a key first." rather
    // than "No key needed."
    if (apiKey.isEmpty() || !SpeechProviders::requiresKey(provider)) {
        const QString verdict = apiKey.isEmpty() ? QStringLiteral("Enter a key first.") : QStringLiteral("No key needed.");
        // Reported through the event loop, just as the network path reports, so `done` never runs
        // inside verifyKey().
        later(this, [done = std::move(done), verdict] { done(verdict); });
        return;
    }
    // OpenAI sends the key as a bearer token and Gemini in its own header. Both fetch the model
    // list with a 15-second time-out and no body.
    HttpRequest request = provider == SpeechProvider::openAI
        ? HttpRequest{"GET", Endpoints::at(m_deps.endpoints.openAI, QStringLiteral("/v1/models")),
                      {{"Authorization", "Bearer " + apiKey.toUtf8()}}, std::chrono::seconds(15)}
        : HttpRequest{"GET", Endpoints::at(m_deps.endpoints.gemini, QStringLiteral("/v1beta/models")),
                      {{"x-goog-api-key", apiKey.toUtf8()}}, std::chrono::seconds(15)};
    HttpExchange::send(warmSession(), m_deps.clock, m_deps.limits, request, {},
                       [provider, done = std::move(done)](const HttpAnswer& answer) {
                           // Order matters: a transport error wins over any status, 200 means the
                           // key works, then comes the provider's own message, then the bare
                           // status.
                           if (answer.error) {
                               done(QStringLiteral("Could not reach ") + SpeechProviders::name(provider) + QStringLiteral(": ")
                                    + answer.error->description);
                           } else if (answer.status == 200) {
                               done(QStringLiteral("Key works."));
                           } else if (const auto message = providerMessage(answer.body)) {
                               done(ServerText::shown(*message));
                           } else {
                               done(QStringLiteral("Rejected (HTTP %1).").arg(answer.status));
                           }
                       });
}

std::optional<QString> SpeechService::providerMessage(const QByteArray& data)
{
    // Each step gives an empty value on missing or mistyped input, so invalid JSON, or a body
    // without a string error.message, returns nullopt.
    const QJsonValue message =
        QJsonDocument::fromJson(data).object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

std::optional<QString> SpeechService::suggestedModel(const QString& message)
{
    static const QRegularExpression reference(QStringLiteral("models/[A-Za-z0-9._-]+"));
    const QRegularExpressionMatch match = reference.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    // mid(7) drops "models/": "use models/gemini-3.6-flash instead" gives "gemini-3.6-flash". The
    // match stops at the first character outside the class, such as a space or comma.
    return match.captured().mid(7);
}

// Parented to the service, whose destructor deletes any remaining jobs before the warm session
// goes.
SpeechJob::SpeechJob(SpeechService& service, const SpeechRequest& request, SpeechService::Done done)
    : QObject(&service)
    , m_service(service)
    , m_request(request)
    , m_done(std::move(done))
    , m_pause(service.m_deps.clock.createTimer())
{
}

SpeechJob::~SpeechJob()
{
    // An exchange still held is deleted with the job; the QPointer is null if the exchange already
    // went.
    if (m_exchange)
        delete m_exchange.data();
}

void SpeechJob::cancel()
{
    if (m_finished)
        return;
    // Set first, so a later start() or attempt() sees it and finishes as cancelled.
    m_cancelled = true;
    if (m_cancelOnDevice) {
        // The engine reports the cancellation itself, and stops its work.
        const auto cancelOnDevice = std::move(m_cancelOnDevice);
        // Cleared explicitly, and before the call, so a re-entrant cancel() or giveUp() cannot
        // call it a second time.
        m_cancelOnDevice = nullptr;
        cancelOnDevice();
        return;
    }
    // The upload stops now, but the cancellation is reported from the event loop: a caller
    // whose callback runs inside its own cancel() would clean up twice.
    if (m_exchange)
        std::exchange(m_exchange, nullptr)->abandon();
    // During a pause the next attempt starts and ends as cancelled; elsewhere nothing is in flight.
    if (!m_pause->isActive())
        later(this, [this] { finish(SpeechResult::cancelled()); });
}

void SpeechJob::watch(std::chrono::milliseconds limit)
{
    m_watchdog = m_service.m_deps.clock.createTimer();
    // finish() stops this timer, so it only fires on a job still running.
    m_watchdog->start(limit, [this, limit] { giveUp(limit); });
}

void SpeechJob::giveUp(std::chrono::milliseconds limit)
{
    if (m_finished)
        return;
    // A server that keeps a transfer alive byte by byte defeats every idle time-out; this
    // limit holds whatever the transfer does.
    log::error(QStringLiteral("watchdog fired — transcription never returned"));
    // Unlike cancel(), the exchange is deleted rather than abandoned, and the failure is reported
    // at once rather than from the event loop.
    if (m_exchange)
        delete m_exchange.data();
    if (m_cancelOnDevice) {
        const auto cancelOnDevice = std::move(m_cancelOnDevice);
        m_cancelOnDevice = nullptr;
        cancelOnDevice();
    }
    // The notice shows the limit in whole seconds: 90000 ms reads "90s".
    finish(SpeechResult::otherFailure(TranscriptionWatchdog::notice(limit)));
}

void SpeechJob::start()
{
    // A cancel() that came before the deferred start ends here.
    if (m_cancelled)
        return finish(SpeechResult::cancelled());
    QFile file(m_request.fileName);
    QByteArray audio;
    if (file.open(QIODevice::ReadOnly))
        audio = file.readAll();
    // A FLAC that holds no sample is an empty recording too: nothing of it is sent.
    const auto header = FlacHeader::read(m_request.fileName);
    // Rejects a file that cannot be opened or is empty, and a FLAC whose header reports no
    // samples. A non-empty file without a readable FLAC header still passes.
    if (audio.isEmpty() || (header && header->isEmpty()))
        return finish(SpeechResult::failure(SpeechError::unreadableAudio()));
    // Checked after the audio, so an empty file reports unreadable audio even when the key is
    // missing too.
    if (SpeechProviders::requiresKey(m_request.provider) && m_request.apiKey.isEmpty())
        return finish(SpeechResult::failure(SpeechError::missingKey(m_request.provider)));

    if (m_request.provider == SpeechProvider::local) {
        log::info(QStringLiteral("transcribing on device, %1 bytes").arg(audio.size()));
        const LocalModelVariant variant = m_service.m_deps.settings.localModel();
        QPointer<SpeechJob> self(this);
        // The engine returns a cancel function. The result callback goes through a guarded pointer
        // because the job may already be deleted when the engine reports.
        m_cancelOnDevice = m_service.m_deps.onDevice.transcribe(m_request.fileName, m_request.language, variant,
                                                                m_request.followSpoken, [self](const SpeechResult& result) {
                                                                    if (self)
                                                                        self->finish(result);
                                                                });
        return;
    }
    startCloud(std::move(audio));
}

void SpeechJob::startCloud(QByteArray audio)
{
    // Held until finish() resets it, so the inhibition covers every attempt and pause of the
    // upload.
    m_inhibition = m_service.m_deps.inhibitor.inhibit(QStringLiteral("Uploading audio for transcription"));
    log::info(QStringLiteral("transcribe start: provider=%1 bytes=%2").arg(SpeechProviders::raw(m_request.provider)).arg(audio.size()));
    const Endpoints& endpoints = m_service.m_deps.endpoints;
    switch (m_request.provider) {
    case SpeechProvider::google:
        m_body = std::move(audio);
        m_parse = [](const QByteArray& data) -> std::variant<QString, SpeechError> { return GoogleSpeechEndpoint::transcript(data); };
        return runLoop(GoogleSpeechEndpoint::request(m_request.language, endpoints));
    case SpeechProvider::openAI:
        m_body = OpenAITranscriber::body(audio, m_request.model, m_request.language, m_request.followSpoken);
        m_parse = OpenAITranscriber::transcript;
        return runLoop(OpenAITranscriber::request(m_request.model, m_request.language, m_request.apiKey, endpoints));
    case SpeechProvider::gemini: {
        m_body = GeminiTranscriber::body(audio, m_request.language, m_request.followSpoken);
        m_parse = GeminiTranscriber::transcript;
        const auto request = GeminiTranscriber::request(m_request.model, m_request.apiKey, endpoints);
        // A model name that cannot form a request fails here, without any network traffic.
        if (!request)
            return finish(SpeechResult::otherFailure(
                QStringLiteral("The model name \"%1\" cannot be used in a request. Pick another model in Settings → Providers.")
                    .arg(m_request.model)));
        return runLoop(*request);
    }
    // start() handles local before calling startCloud(), so nothing is done here.
    case SpeechProvider::local:
        break;
    }
}

void SpeechJob::runLoop(const HttpRequest& request)
{
    m_http = request;
    // A placeholder, so m_lastError holds a value before the first answer.
    m_lastError = TransportError::other(-1, TransportError::of(TransportError::Kind::other).description);
    // loopEnded() also re-enters here for a switched model; numbering restarts at 1, which allows
    // three more attempts.
    attempt(1);
}

void SpeechJob::attempt(int number)
{
    // A retry never reuses a connection of the failed attempt.
    HttpSession* session = &m_service.warmSession();
    // Attempt 1 uses the shared warm session. Each later attempt gets its own session, which
    // answered() releases.
    if (number > 1) {
        m_fresh = makeSession();
        session = m_fresh.get();
    }
    log::info(QStringLiteral("attempt %1 uploading…").arg(number));
    // Checked after the session is chosen, so a cancellation made during a pause ends here when
    // the pause timer fires, and finish() releases m_fresh.
    if (m_cancelled)
        return finish(SpeechResult::cancelled());
    QPointer<SpeechJob> self(this);
    m_exchange = HttpExchange::send(*session, m_service.m_deps.clock, m_service.m_deps.limits, m_http, m_body,
                                    [self, number](const HttpAnswer& answer) {
                                        if (self)
                                            self->answered(number, answer);
                                    });
}

void SpeechJob::answered(int number, const HttpAnswer& answer)
{
    // The exchange has ended; clearing the handle keeps cancel() and the destructor from touching
    // it.
    m_exchange = nullptr;
    // Freed on a later event-loop pass rather than here, since this answer is delivered through
    // the exchange's callback that is still on the stack.
    if (m_fresh)
        m_fresh.release()->deleteLater();
    if (answer.error) {
        const TransportError& error = *answer.error;
        // A cancelled exchange reports as a cancellation, not a network failure, and is never
        // retried.
        if (error.kind == TransportError::Kind::cancelled)
            return finish(SpeechResult::cancelled());
        log::error(QStringLiteral("attempt %1 failed: %2 %3").arg(number).arg(error.code).arg(error.description));
        m_lastError = error;
        // Only transient errors are retried. A failed attempt 1 pauses 300 ms and a failed attempt
        // 2 pauses 600 ms; attempt 3 ends the loop with the last error and the attempt count.
        if (number < maxAttempts && error.isTransient()) {
            m_pause->start(std::chrono::milliseconds(300 * number), [this, number] { attempt(number + 1); });
            return;
        }
        return loopEnded(SpeechResult::failure(SpeechError::network(m_lastError, number)));
    }
    // A negative status without a transport error counts as a malformed answer.
    if (answer.status < 0)
        return loopEnded(SpeechResult::failure(SpeechError::badResponse(-1)));
    log::info(QStringLiteral("attempt %1 got http=%2").arg(number).arg(answer.status));
    if (answer.unreadable)
        return loopEnded(SpeechResult::failure(SpeechError::badResponse(answer.status)));
    // Only 200 is parsed as a transcript, and the parser can still turn the body into a
    // SpeechError.
    if (answer.status == 200) {
        const auto parsed = m_parse(answer.body);
        if (const auto* error = std::get_if<SpeechError>(&parsed))
            return loopEnded(SpeechResult::failure(*error));
        // Bidi control characters are stripped from the text before it reaches the caller.
        return loopEnded(SpeechResult::text(ServerText::withoutBidiControls(std::get<QString>(parsed))));
    }
    // For any other status the provider's error.message is preferred; the bare status is reported
    // only when there is none.
    if (const auto message = SpeechService::providerMessage(answer.body))
        return loopEnded(SpeechResult::failure(SpeechError::providerMessage(*message)));
    loopEnded(SpeechResult::failure(SpeechError::badResponse(answer.status)));
}

void SpeechJob::loopEnded(const SpeechResult& result)
{
    const auto& error = result.error();
    // Only for Gemini, only once per job (m_switched), and only when the failure carries the
    // provider's own message.
    if (m_request.provider == SpeechProvider::gemini && !m_switched && error && error->kind() == SpeechError::Kind::provider) {
        const auto suggested = SpeechService::suggestedModel(error->message());
        // A suggestion equal to the model already in use is ignored, so the same model is not
        // asked for again.
        if (suggested && *suggested != m_request.model) {
            m_switched = true;
            log::info(QStringLiteral("gemini asked for %1 — switching and retrying").arg(*suggested));
            // The suggestion is saved before the retry. It stays saved even if its request cannot
            // be built, in which case the original error is reported below.
            m_service.m_deps.settings.setModel(*suggested, SpeechProvider::gemini);
            if (const auto request = GeminiTranscriber::request(*suggested, m_request.apiKey, m_service.m_deps.endpoints))
                return runLoop(*request);
        }
    }
    finish(result);
}

void SpeechJob::finish(const SpeechResult& result)
{
    // Makes every ending idempotent: cancel, the watchdog, the engine callback and the loop can
    // all reach here, and only the first one reports.
    if (m_finished)
        return;
    m_finished = true;
    m_pause->stop();
    if (m_watchdog)
        m_watchdog->stop();
    m_inhibition.reset();
    if (m_fresh)
        m_fresh.release()->deleteLater();
    // `done` is moved out and deletion scheduled before the call, so a callback that cancels or
    // drops the handle finds m_finished already set.
    SpeechService::Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(result);
}

} // namespace velnora
