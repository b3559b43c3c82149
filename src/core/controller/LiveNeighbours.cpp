/*
 * Adapts the concrete recorder, feedback, provider settings, model catalog, speech service and
 * text injector to the controller's port interfaces. Most calls forward unchanged; failures are
 * turned into their description strings, and transcription is wrapped in a cancellable handle.
 */
#include "core/controller/LiveNeighbours.h"

#include "core/audio/AudioRecorder.h"
#include "core/audio/CueSound.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/Microphone.h"
#include "desktop/TextInjector.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"

#include <QPointer>

namespace velnora {

std::optional<QString> RecorderPort::start()
{
    // The failure becomes its description; an empty optional means capture began.
    if (const auto failure = m_recorder.start())
        return failure->description;
    return std::nullopt;
}

TakeRecorder::Stopped RecorderPort::stop()
{
    auto result = m_recorder.stop();
    // The recorder returns either a file path or a RecorderFailure; only a file comes with the
    // recorded audio length, and a failure gives an empty file and zero audio.
    if (const auto* file = std::get_if<QString>(&result))
        return {*file, QString(), m_recorder.recordedAudio()};
    return {QString(), std::get<RecorderFailure>(result).description};
}

void RecorderPort::listen() { m_recorder.listen(); }
bool RecorderPort::isRecording() const { return m_recorder.isRecording(); }
void RecorderPort::discardPending() { m_recorder.discardPending(); }
std::optional<QString> RecorderPort::takeInputNotice() { return m_recorder.takeInputNotice(); }

void CuePort::playStart() { m_feedback.playStart(); }
void CuePort::playStop() { m_feedback.playStop(); }
void CuePort::playAlert() { velnora::playAlert(m_player); }

SpeechProvider ProviderPort::provider() const { return m_settings.provider(); }
QString ProviderPort::model(SpeechProvider provider) const { return m_settings.model(provider); }
QString ProviderPort::key(SpeechProvider provider) const { return m_settings.key(provider); }
void ProviderPort::refreshModelsIfStale(SpeechProvider provider, const QString& key)
{
    m_catalog.refreshIfStale(provider, key);
}

void SpeechPort::prewarm(SpeechProvider provider) { m_service.prewarm(provider); }

std::unique_ptr<TranscriptionHandle> SpeechPort::transcribe(const SpeechRequest& request,
                                                            std::function<void(const SpeechResult&)> done)
{
    // Holds the job by QPointer, so cancelling after the job is gone does nothing.
    struct Handle final : TranscriptionHandle {
        QPointer<SpeechJob> running;
        void cancel() override
        {
            if (running)
                running->cancel();
        }
    };
    auto handle = std::make_unique<Handle>();
    handle->running = m_service.transcribe(request, std::move(done));
    return handle;
}

void TypistPort::type(const QString& text, std::function<void(std::optional<QString>)> done)
{
    // Text and done are captured by value, so beforeTyping may run the typing later, while they
    // still exist.
    auto typeNow = [this, text, done = std::move(done)] {
        m_injector.type(text, [done](std::optional<InjectError> error) {
            // An injector error becomes its description; no error becomes an empty optional.
            done(error ? std::optional<QString>(description(*error)) : std::nullopt);
        });
    };
    if (beforeTyping)
        beforeTyping(std::move(typeNow));
    else
        typeNow();
}

MicrophoneStatus SoundServerMicrophone::status() const
{
    // Only denied or authorized ever comes back, so the controller's notDetermined and restricted
    // branches are never taken with this port.
    return microphoneAccess() == MicrophoneAccess::denied ? MicrophoneStatus::denied : MicrophoneStatus::authorized;
}

} // namespace velnora
