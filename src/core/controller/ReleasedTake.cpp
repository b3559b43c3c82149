#include "core/controller/ReleasedTake.h"

#include "common/Log.h"
#include "core/indicator/RecordingIndicator.h"
#include "text/SpokenLanguage.h"
#include "text/TermStore.h"

#include <QFile>

namespace velnora {

AppController::ReleasedTake::ReleasedTake(AppController& controller, qint64 session)
    : QObject(&controller)
    , m_controller(controller)
    , m_session(session)
{
}

AppController::ReleasedTake::~ReleasedTake()
{
    if (m_handle)
        m_handle->cancel();
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

void AppController::ReleasedTake::start()
{
    const TakeRecorder::Stopped stopped = m_controller.m_n.recorder.stop();
    if (stopped.file.isEmpty()) {
        fail(stopped.error);
        return;
    }
    m_file = stopped.file;
    log::info(QStringLiteral("recorder stopped, reading settings"));
    ProviderChoice& providers = m_controller.m_n.providers;
    SpeechRequest& request = m_request;
    request.fileName = m_file;
    request.provider = providers.provider();
    request.model = providers.model(request.provider);
    request.apiKey = providers.key(request.provider);
    request.language = m_controller.m_language;
    request.followSpoken = m_controller.m_followSpokenLanguage;
    log::info(QStringLiteral("settings read, calling provider"));

    QPointer<ReleasedTake> self(this);
    m_handle = m_controller.m_n.transcriber.transcribe(request, [self](const SpeechResult& result) {
        if (self && !self->m_ended)
            self->transcribed(result);
    });
}

void AppController::ReleasedTake::cancel()
{
    if (m_ended)
        return;
    if (m_handle)
        m_handle->cancel();
    m_handle.reset();
    QFile::remove(m_file);
    m_file.clear();
    // A cancellation that lands after a new take began must leave that take's status alone.
    if (m_controller.m_recordingSession == m_session)
        m_controller.setStatus(Status::idle);
    log::info(QStringLiteral("cancelled"));
    end();
}

void AppController::ReleasedTake::transcribed(const SpeechResult& result)
{
    m_handle.reset();
    if (result.isCancelled()) {
        cancel();
        return;
    }
    if (!result.isSuccess()) {
        fail(result.description());
        return;
    }
    const QString& transcript = result.transcript();
    m_controller.setStatus(Status::idle);
    log::info(QStringLiteral("raw transcript: ") + log::dictated(transcript, m_request.language));
    if (transcript.isEmpty()) {
        m_controller.showError(QStringLiteral("No speech was recognized. Please try again."));
        QFile::remove(m_file);
        m_file.clear();
        end();
        return;
    }
    m_controller.m_n.indicator.showSuccess();
    deliver(transcript);
}

void AppController::ReleasedTake::deliver(const QString& transcript)
{
    AppController& c = m_controller;
    const QString language = c.m_followSpokenLanguage ? SpokenLanguage::detect(transcript, c.m_language) : c.m_language;
    if (language != c.m_language)
        log::info(QStringLiteral("spoken language detected as ") + language);
    const QString rewritten = c.m_n.terms.apply(transcript, language);
    if (rewritten != transcript)
        log::info(QStringLiteral("after rewriting: ") + log::dictated(rewritten, language));
    c.m_n.providers.refreshModelsIfStale(m_request.provider, m_request.apiKey);
    c.setLastTranscript(rewritten);

    if (c.practiceSink) {
        auto sink = c.practiceSink;
        sink(rewritten);
        log::info(QStringLiteral("handed to the onboarding practice box"));
        typed(std::nullopt);
        return;
    }
    QPointer<ReleasedTake> self(this);
    c.m_n.typist.type(AppController::typedForm(rewritten), [self](std::optional<QString> error) {
        if (!self)
            return;
        if (!error)
            log::info(QStringLiteral("typed at cursor"));
        self->typed(error);
    });
}

void AppController::ReleasedTake::typed(const std::optional<QString>& error)
{
    if (error) {
        fail(*error);
        return;
    }
    QFile::remove(m_file);
    m_file.clear();
    end();
}

void AppController::ReleasedTake::fail(const QString& message)
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
    m_file.clear();
    // Typing fails after the status went idle; a take begun since then keeps its own.
    if (m_controller.m_recordingSession == m_session)
        m_controller.setStatus(Status::idle);
    log::error(QStringLiteral("failed: ") + message);
    m_controller.showError(message);
    end();
}

void AppController::ReleasedTake::end()
{
    m_ended = true;
    if (m_controller.m_recordingSession == m_session && m_controller.m_releasedTake == this)
        m_controller.m_releasedTake = nullptr;
    deleteLater();
}

} // namespace velnora
