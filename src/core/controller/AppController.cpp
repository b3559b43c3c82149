/*
 * Runs one dictation take at a time through idle, recording and transcribing. Hotkey callbacks
 * enter through beginRecording, finishRecording, cancelRecording and toggle, and every status
 * change goes through setStatus, which also moves the indicator and the spinner. A released take
 * is handed to a ReleasedTake, which reports back through setIdle, showError, setLastTranscript,
 * practise and forget. m_recordingSession rises on each start and each cancel, so the cap and
 * watchdog timers, which capture the session they began under, ignore a take that has moved on.
 * Settings load from preferences at construction, and each setter saves only on a real change.
 */
#include "core/controller/AppController.h"

#include "common/Log.h"
#include "common/PlatformTexts.h"
#include "core/controller/ReleasedTake.h"
#include "core/indicator/RecordingIndicator.h"
#include "providers/TranscriptionWatchdog.h"

#include <QFile>

namespace velnora {
namespace {

// Preference keys read in the constructor and written by the setters; a renamed key no longer
// finds the value saved under the old one.
const QString languageKey = QStringLiteral("inputLanguage");
const QString followKey = QStringLiteral("followSpokenLanguage");
const QString shortcutKey = QStringLiteral("shortcut");
const QString modeKey = QStringLiteral("activationMode");

} // namespace

AppController::AppController(const DictationNeighbours& neighbours, QObject* parent)
    : QObject(parent)
    , m_n(neighbours)
    , m_hotkey(neighbours.keyboard, neighbours.clock)
    , m_spinnerTimer(neighbours.clock.createTimer())
    , m_capTimer(neighbours.clock.createTimer())
    , m_watchdogTimer(neighbours.clock.createTimer())
{
    // With nothing saved: en-US, following the spoken language, the default Shortcut and hold
    // mode.
    m_language = m_preferences.stringValue(languageKey).value_or(QStringLiteral("en-US"));
    m_followSpokenLanguage = m_preferences.boolValue(followKey).value_or(true);
    // Stored shortcut data that fails to parse falls back to the default Shortcut.
    if (const auto data = m_preferences.dataValue(shortcutKey))
        m_shortcut = Shortcut::fromJson(*data).value_or(Shortcut{});
    // An unknown or empty stored mode string gives hold.
    m_activationMode = ActivationModes::fromRaw(m_preferences.stringValue(modeKey).value_or(QString()))
                           .value_or(ActivationMode::hold);

    // Shortcut and mode are set before startHotkeyIfPossible starts the manager at the end of the
    // constructor.
    m_hotkey.setShortcut(m_shortcut);
    m_hotkey.setMode(m_activationMode);
    // The callbacks hold a QPointer, so one arriving after the controller is destroyed does
    // nothing.
    QPointer<AppController> self(this);
    m_hotkey.onPress = [self] { if (self) self->beginRecording(); };
    m_hotkey.onRelease = [self] { if (self) self->finishRecording(); };
    m_hotkey.onCancel = [self] { if (self) self->cancelRecording(); };
    m_hotkey.onToggle = [self] { if (self) self->toggle(); };
    m_hotkey.onHoldStart = [self] { if (self) self->listenAhead(); };
    m_hotkey.onHoldAbandoned = [self] { if (self) self->dropListening(); };
    // The keyboard is only referenced, not owned, so the destructor clears this hook again.
    m_n.keyboard.onDesktopTriggerChanged = [self] { if (self) Q_EMIT self->triggerDescriptionChanged(); };
    // The indicator's stop button ends only a transcribing take; cancelTranscription ignores it in
    // other statuses.
    connect(&m_n.indicator, &RecordingIndicator::stopRequested, this, &AppController::cancelTranscription);
    startHotkeyIfPossible();
}

AppController::~AppController() { m_n.keyboard.onDesktopTriggerChanged = nullptr; }

// Can be called again; hotkeyActiveChanged fires only when the running state differs from the last
// one seen.
void AppController::startHotkeyIfPossible()
{
    m_hotkey.start();
    if (m_hotkeyActive == m_hotkey.isRunning())
        return;
    m_hotkeyActive = m_hotkey.isRunning();
    Q_EMIT hotkeyActiveChanged();
}

QString AppController::typedForm(const QString& text)
{
    // "hello" becomes "hello ", "hello " stays as is, and an empty text becomes a single space.
    return !text.isEmpty() && text.back().isSpace() ? text : text + u' ';
}

bool AppController::keyboardTrusted() const { return m_n.keyboard.isTrusted(); }

void AppController::typeLastTranscript()
{
    // With no transcript kept, nothing is typed.
    if (m_lastTranscript.isEmpty())
        return;
    QPointer<AppController> self(this);
    // A typing failure goes through showError, so it gets the alert and the capsule as well as
    // lastError.
    m_n.typist.type(typedForm(m_lastTranscript), [self](std::optional<QString> error) {
        if (self && error)
            self->showError(*error);
    });
}

void AppController::setLanguage(const QString& language)
{
    // The same value is a no-op: nothing saved, no signal.
    if (m_language == language)
        return;
    m_language = language;
    m_preferences.setValue(languageKey, language);
    Q_EMIT languageChanged();
}

void AppController::setFollowSpokenLanguage(bool follow)
{
    if (m_followSpokenLanguage == follow)
        return;
    m_followSpokenLanguage = follow;
    m_preferences.setValue(followKey, follow);
    Q_EMIT followSpokenLanguageChanged();
}

void AppController::setShortcut(const Shortcut& shortcut)
{
    if (m_shortcut == shortcut)
        return;
    m_shortcut = shortcut;
    // The trigger description shows the key, so it changes along with the shortcut.
    m_hotkey.setShortcut(shortcut);
    m_preferences.setValue(shortcutKey, shortcut.toJson());
    Q_EMIT shortcutChanged();
    Q_EMIT triggerDescriptionChanged();
}

void AppController::setActivationMode(ActivationMode mode)
{
    if (m_activationMode == mode)
        return;
    m_activationMode = mode;
    m_hotkey.setMode(mode);
    m_preferences.setValue(modeKey, ActivationModes::raw(mode));
    Q_EMIT activationModeChanged();
    Q_EMIT triggerDescriptionChanged();
}

void AppController::setActivationModeRaw(const QString& raw)
{
    // A raw string that does not parse leaves the mode as it was.
    if (const auto mode = ActivationModes::fromRaw(raw))
        setActivationMode(*mode);
}

// Where the desktop binds the shortcut, the key it bound is the one to press, whatever was asked.
QString AppController::triggerDescription() const
{
    // No desktop binding: the own shortcut is shown; a binding with an empty key: a prompt to pick
    // one; otherwise the bound key. Hold mode bound to "F9" gives "Hold F9 to dictate".
    const std::optional<QString> bound = m_n.keyboard.desktopTrigger();
    if (bound && bound->isEmpty())
        return PlatformTexts::pickShortcutKey.toString();
    const QString key = bound ? *bound : m_shortcut.display();
    return m_activationMode == ActivationMode::hold ? QStringLiteral("Hold ") + key + QStringLiteral(" to dictate")
                                                    : QStringLiteral("Press ") + key + QStringLiteral(" to start and stop");
}

// Speech starts with the key going down, not half a second later: the microphone opens then,
// and the take begins with what it heard.
void AppController::listenAhead()
{
    // Healed first, so a stale status cannot block listening; the microphone opens only when idle
    // and authorized.
    healStaleStatus();
    if (m_status == Status::idle && m_n.microphone.status() == MicrophoneStatus::authorized)
        m_n.recorder.listen();
}

// A hold let go or cancelled early: what was heard is dropped, nothing reached the disk.
void AppController::dropListening()
{
    // Only while idle: once a take has started, the pending audio belongs to it.
    if (m_status == Status::idle)
        m_n.recorder.discardPending();
}

void AppController::beginRecording()
{
    // Healed first, so a stale recording or transcribing status does not swallow the press.
    healStaleStatus();
    if (m_status != Status::idle) {
        // A press while a take is transcribing does nothing: the user hears so.
        if (m_status == Status::transcribing)
            m_n.cues.playAlert();
        return;
    }
    // Clears the error of an earlier attempt before this one.
    setLastError(std::nullopt);

    switch (m_n.microphone.status()) {
    // First use asks for access and returns without a take; the text goes to lastError only, with
    // no alert or capsule, and the user presses again.
    case MicrophoneStatus::notDetermined:
        m_n.microphone.request();
        setLastError(QStringLiteral("Allow microphone access, then try again."));
        return;
    case MicrophoneStatus::denied:
    case MicrophoneStatus::restricted:
        log::error(QStringLiteral("A take could not start: the sound server refuses microphone access."));
        showError(PlatformTexts::microphoneOff.toString());
        return;
    case MicrophoneStatus::authorized:
        break;
    }

    // On failure, whatever listenAhead held in memory is dropped.
    if (const auto failure = m_n.recorder.start()) {
        m_n.recorder.discardPending();
        log::error(QStringLiteral("A take could not start: ") + *failure);
        showError(QStringLiteral("Could not start recording: ") + *failure);
        return;
    }
    setStatus(Status::recording);
    log::info(QStringLiteral("recording started"));
    m_recordingStartedAt = m_n.clock.elapsed();
    // The cap timer captures this session number to tell this take from later ones.
    const qint64 session = ++m_recordingSession;
    m_n.cues.playStart();
    // The recorder gives a notice at most once per cause, so it is shown without the alert.
    if (const auto notice = m_n.recorder.takeInputNotice())
        showNotice(*notice);
    const SpeechProvider provider = m_n.providers.provider();
    // Warmed while the user speaks, so the path is ready at release.
    m_n.transcriber.prewarm(provider);

    // A cap of 120.5 seconds gives 120500 ms; the log line shows 120, the integer part.
    const double cap = SpeechProviders::maxRecordingSeconds(provider);
    m_capTimer->start(std::chrono::milliseconds(qint64(cap * 1000)), [this, session, cap, provider] {
        // A take cancelled, or finished and followed by another, has a different session or
        // status, so a stale cap does nothing.
        if (m_status != Status::recording || m_recordingSession != session)
            return;
        log::info(QStringLiteral("hit the %1s recording cap").arg(qint64(cap)));
        // Finished first, so the message shows while transcribing and the capsule then returns to
        // that phase.
        finishRecording();
        showError(SpeechProviders::recordingLimitNotice(provider));
    });
}

void AppController::finishRecording()
{
    // A release in any other status does nothing.
    if (m_status != Status::recording)
        return;
    setStatus(Status::transcribing);
    m_n.cues.playStop();
    log::info(QStringLiteral("finishRecording: stopping recorder"));
    std::chrono::milliseconds held{};
    // With no recorded start time, the held duration stays zero.
    if (m_recordingStartedAt)
        held = m_n.clock.elapsed() - *m_recordingStartedAt;
    m_recordingStartedAt.reset();
    // Parented to the controller; m_releasedTake is a QPointer and clears itself if the task is
    // deleted.
    auto* task = new ReleasedTake(m_n, *this, m_recordingSession, this);
    m_releasedTake = task;
    // Started before the task; if the task ends first, the status or session check makes the
    // watchdog do nothing.
    startWatchdog(held);
    task->start(held);
}

void AppController::startWatchdog(std::chrono::milliseconds held)
{
    const qint64 session = m_recordingSession;
    // Held time is passed in seconds: 2500 ms gives 2.5.
    const std::chrono::milliseconds limit = TranscriptionWatchdog::limit(held.count() / 1000.0);
    m_watchdogTimer->start(limit, [this, session, limit] {
        if (m_status != Status::transcribing || m_recordingSession != session)
            return;
        log::error(QStringLiteral("watchdog fired — transcription never returned"));
        // Cleared before cancel, so a forget call from the task finds nothing left to clear.
        if (ReleasedTake* task = m_releasedTake) {
            m_releasedTake = nullptr;
            task->cancel();
        }
        setStatus(Status::idle);
        showError(TranscriptionWatchdog::notice(limit));
    });
}

void AppController::cancelRecording()
{
    if (m_status != Status::recording)
        return;
    // Raising the session makes a pending cap timer callback see a different take and return.
    ++m_recordingSession;
    m_recordingStartedAt.reset();
    const TakeRecorder::Stopped stopped = m_n.recorder.stop();
    // The partial recording is deleted; a stop that failed left no file to remove.
    if (!stopped.file.isEmpty())
        QFile::remove(stopped.file);
    setStatus(Status::idle);
}

void AppController::toggle()
{
    healStaleStatus();
    // Idle starts, recording finishes, transcribing only plays the alert.
    switch (m_status) {
    case Status::idle:
        beginRecording();
        break;
    case Status::recording:
        finishRecording();
        break;
    case Status::transcribing:
        m_n.cues.playAlert();
        break;
    }
}

void AppController::cancelTranscription()
{
    if (m_status != Status::transcribing)
        return;
    // The status becomes idle whatever the cancelled task does afterwards.
    if (ReleasedTake* task = m_releasedTake) {
        m_releasedTake = nullptr;
        task->cancel();
    }
    setStatus(Status::idle);
}

void AppController::healStaleStatus()
{
    // Two stale states are recovered: recording without a running recorder, and transcribing with
    // no task left.
    if (m_status == Status::recording && !m_n.recorder.isRecording()) {
        log::error(QStringLiteral("status said recording but the recorder was idle — recovering"));
        setStatus(Status::idle);
    } else if (m_status == Status::transcribing && !m_releasedTake) {
        log::error(QStringLiteral("status said transcribing but no task was running — recovering"));
        setStatus(Status::idle);
    }
}

void AppController::setIdle() { setStatus(Status::idle); }

bool AppController::practise(const QString& transcript)
{
    // False tells the caller no sink took the transcript.
    if (!practiceSink)
        return false;
    // A copy: the sink may replace itself.
    auto sink = practiceSink;
    sink(transcript);
    return true;
}

void AppController::forget(ReleasedTake* take)
{
    // Only the current take is cleared; an older take finishing does not drop the newer one.
    if (m_releasedTake == take)
        m_releasedTake = nullptr;
}

void AppController::showError(const QString& message)
{
    // An error is kept as lastError, heard as the alert and shown in the capsule; a notice is only
    // logged and shown.
    setLastError(message);
    m_n.cues.playAlert();
    showMessage(message);
}

void AppController::showNotice(const QString& message)
{
    log::info(message);
    showMessage(message);
}

void AppController::showMessage(const QString& message)
{
    QPointer<AppController> self(this);
    // When the message is done, the phase of the current status is shown again; when idle, nothing
    // is.
    m_n.indicator.showError(message, [self] {
        if (!self)
            return;
        if (self->m_status == Status::recording)
            self->m_n.indicator.show(IndicatorPhase::listening());
        else if (self->m_status == Status::transcribing)
            self->m_n.indicator.show(IndicatorPhase::transcribing());
    });
}

// Runs after every assignment, the same value included, so the indicator always follows.
void AppController::setStatus(Status status)
{
    // The indicator is updated on every call, but statusChanged fires only on a real change.
    const bool changed = m_status != status;
    m_status = status;
    updateSpinner();
    switch (status) {
    case Status::recording:
        m_n.indicator.show(IndicatorPhase::listening());
        break;
    case Status::transcribing:
        m_n.indicator.show(IndicatorPhase::transcribing());
        break;
    case Status::idle:
        // An error still showing is left up rather than hidden.
        if (!m_n.indicator.isShowingError())
            m_n.indicator.hide();
        break;
    }
    if (changed)
        Q_EMIT statusChanged();
}

void AppController::updateSpinner()
{
    if (m_status == Status::transcribing) {
        // A repeated transcribing status keeps the running spinner instead of restarting it.
        if (m_spinnerTimer->isActive())
            return;
        m_spinnerPhase = 0;
        Q_EMIT spinnerPhaseChanged();
        m_spinnerTimer->start(spinnerTick, [this] {
            // Steps of 0.12 every 120 ms: after 0.96 the next value, 1.08, exceeds 1 and wraps to
            // 0, giving nine phases a turn.
            const double next = m_spinnerPhase + 0.12;
            m_spinnerPhase = next > 1 ? 0 : next;
            Q_EMIT spinnerPhaseChanged();
        }, true);
        return;
    }
    // Leaving transcribing stops the spinner and resets it to 0, signalling only if it was not 0.
    m_spinnerTimer->stop();
    if (m_spinnerPhase != 0) {
        m_spinnerPhase = 0;
        Q_EMIT spinnerPhaseChanged();
    }
}

void AppController::setLastError(std::optional<QString> error)
{
    // Equal optionals, both empty included, emit nothing.
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void AppController::setLastTranscript(const QString& text)
{
    // The same text emits nothing.
    if (m_lastTranscript == text)
        return;
    m_lastTranscript = text;
    Q_EMIT lastTranscriptChanged();
}

} // namespace velnora
