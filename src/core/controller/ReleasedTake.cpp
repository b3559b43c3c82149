/*
 * Carries one released take from stopping the recorder through transcription, language detection,
 * term rewriting and typing. Every path finishes in end(), which marks the take ended, lets the
 * host forget it while it is still the newest session, and schedules its deletion. The take owns
 * its audio file in m_file, and each ending removes it. Callbacks hold a QPointer, so a result
 * arriving after deletion is dropped, and m_ended drops one arriving after cancel or fail.
 * Comparing m_session with the host's recordingSession keeps an older take from resetting a newer
 * take's status.
 */
#include "core/controller/ReleasedTake.h"

#include "common/Log.h"
#include "core/audio/AudioRecorder.h"
#include "core/indicator/RecordingIndicator.h"
#include "text/SpokenLanguage.h"
#include "text/TermStore.h"

#include <QFile>

namespace velnora {

ReleasedTake::ReleasedTake(const DictationNeighbours& neighbours, TakeHost& host, qint64 session, QObject* parent)
    : QObject(parent)
    , m_n(neighbours)
    , m_host(host)
    , m_session(session)
{
}

ReleasedTake::~ReleasedTake()
{
    // Cancels any transcription still running, so its result never reaches a deleted take.
    if (m_handle)
        m_handle->cancel();
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

void ReleasedTake::start(std::chrono::milliseconds held)
{
    const TakeRecorder::Stopped stopped = m_n.recorder.stop();
    // An empty file means the recorder produced nothing, and stopped.error says why.
    if (stopped.file.isEmpty()) {
        fail(stopped.error);
        return;
    }
    m_file = stopped.file;
    // takeShortfall weighs the audio actually captured against the time the key was held. A value
    // back means they disagree, and both durations are logged before the take fails.
    if (const auto shortfall = takeShortfall(stopped.audio, held)) {
        log::error(QStringLiteral("the take held %1 ms of audio after %2 ms of recording")
                       .arg(stopped.audio.count())
                       .arg(held.count()));
        fail(description(*shortfall));
        return;
    }
    log::info(QStringLiteral("recorder stopped, reading settings"));
    ProviderChoice& providers = m_n.providers;
    // The request is kept in m_request because deliver later reads its language, provider and key.
    SpeechRequest& request = m_request;
    request.fileName = m_file;
    request.provider = providers.provider();
    request.model = providers.model(request.provider);
    request.apiKey = providers.key(request.provider);
    request.language = m_host.language();
    request.followSpoken = m_host.followSpokenLanguage();
    log::info(QStringLiteral("settings read, calling provider"));

    // A null self means the take was deleted. m_ended means it was cancelled or failed while the
    // transcription was still running.
    QPointer<ReleasedTake> self(this);
    m_handle = m_n.transcriber.transcribe(request, [self](const SpeechResult& result) {
        if (self && !self->m_ended)
            self->transcribed(result);
    });
}

void ReleasedTake::cancel()
{
    if (m_ended)
        return;
    if (m_handle)
        m_handle->cancel();
    m_handle.reset();
    // m_file is cleared after removal, so a later fail or the destructor does not remove it again.
    QFile::remove(m_file);
    m_file.clear();
    // A cancellation that lands after a new take began must leave that take's status alone.
    if (m_host.recordingSession() == m_session)
        m_host.setIdle();
    log::info(QStringLiteral("cancelled"));
    end();
}

void ReleasedTake::transcribed(const SpeechResult& result)
{
    m_handle.reset();
    // A cancelled result goes through cancel, so the file and status are handled as for a user
    // cancellation.
    if (result.isCancelled()) {
        cancel();
        return;
    }
    if (!result.isSuccess()) {
        fail(result.description());
        return;
    }
    const QString& transcript = result.transcript();
    // The status goes idle before typing, which is why the later typing-failure path checks the
    // session first.
    m_host.setIdle();
    log::info(QStringLiteral("raw transcript: ") + log::dictated(transcript, m_request.language));
    // Nothing recognised: the error is shown and the take ends without typing.
    if (transcript.isEmpty()) {
        m_host.showError(QStringLiteral("No speech was recognized. Please try again."));
        QFile::remove(m_file);
        m_file.clear();
        end();
        return;
    }
    m_n.indicator.showSuccess();
    deliver(transcript);
}

void ReleasedTake::deliver(const QString& transcript)
{
    const QString& chosen = m_host.language();
    // When following the spoken language, the transcript's language is detected, with the chosen
    // language passed along to detect.
    const QString language = m_host.followSpokenLanguage() ? SpokenLanguage::detect(transcript, chosen) : chosen;
    if (language != chosen)
        log::info(QStringLiteral("spoken language detected as ") + language);
    const QString rewritten = m_n.terms.apply(transcript, language);
    if (rewritten != transcript)
        log::info(QStringLiteral("after rewriting: ") + log::dictated(rewritten, language));
    // Uses the provider and key this take was transcribed with, not whatever the settings hold
    // now.
    m_n.providers.refreshModelsIfStale(m_request.provider, m_request.apiKey);
    // The last transcript is stored before typing, so it stays available even if typing fails.
    m_host.setLastTranscript(rewritten);

    // A practice sink that takes the text counts as a successful typing with no error, so the file
    // is removed and the take ends.
    if (m_host.practise(rewritten)) {
        log::info(QStringLiteral("handed to the onboarding practice box"));
        typed(std::nullopt);
        return;
    }
    QPointer<ReleasedTake> self(this);
    m_n.typist.type(AppController::typedForm(rewritten), [self](std::optional<QString> error) {
        if (!self)
            return;
        if (!error)
            log::info(QStringLiteral("typed at cursor"));
        self->typed(error);
    });
}

void ReleasedTake::typed(const std::optional<QString>& error)
{
    if (error) {
        fail(*error);
        return;
    }
    QFile::remove(m_file);
    m_file.clear();
    end();
}

void ReleasedTake::fail(const QString& message)
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
    m_file.clear();
    // Typing fails after the status went idle; a take begun since then keeps its own.
    if (m_host.recordingSession() == m_session)
        m_host.setIdle();
    log::error(QStringLiteral("failed: ") + message);
    m_host.showError(message);
    end();
}

void ReleasedTake::end()
{
    // m_ended is set first, so a late result is ignored. deleteLater lets the current call stack,
    // often this take's own callback, finish before the object goes.
    m_ended = true;
    if (m_host.recordingSession() == m_session)
        m_host.forget(this);
    deleteLater();
}

} // namespace velnora
