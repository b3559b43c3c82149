#pragma once

#include "common/Clock.h"
#include "common/Preferences.h"
#include "core/controller/DictationPorts.h"
#include "core/controller/TakeHost.h"
#include "desktop/HotkeyManager.h"
#include "desktop/Shortcut.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velnora {

class KeyboardBackend;
class RecordingIndicator;
class ReleasedTake;
class TermStore;

// Everything a take touches, handed to the controller once.
struct DictationNeighbours {
    Clock& clock;
    KeyboardBackend& keyboard;
    MicrophonePermission& microphone;
    TakeRecorder& recorder;
    TakeCues& cues;
    ProviderChoice& providers;
    TakeTranscriber& transcriber;
    TakeTypist& typist;
    RecordingIndicator& indicator;
    TermStore& terms;
};

// Runs one take at a time, from the shortcut going down to the text being typed, and
// guards it against a recording never released, a provider never answering and a stale status.
class AppController : public QObject, private TakeHost {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(double spinnerPhase READ spinnerPhase NOTIFY spinnerPhaseChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY lastTranscriptChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool hotkeyActive READ hotkeyActive NOTIFY hotkeyActiveChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool followSpokenLanguage READ followSpokenLanguage WRITE setFollowSpokenLanguage NOTIFY followSpokenLanguageChanged)
    Q_PROPERTY(velnora::Shortcut shortcut READ shortcut WRITE setShortcut NOTIFY shortcutChanged)
    Q_PROPERTY(QString shortcutDisplay READ shortcutDisplay NOTIFY shortcutChanged)
    Q_PROPERTY(QString activationMode READ activationModeRaw WRITE setActivationModeRaw NOTIFY activationModeChanged)
    Q_PROPERTY(QString triggerDescription READ triggerDescription NOTIFY triggerDescriptionChanged)

public:
    enum class Status { idle, recording, transcribing };
    Q_ENUM(Status)

    static constexpr std::chrono::milliseconds spinnerTick{120};

    explicit AppController(const DictationNeighbours& neighbours, QObject* parent = nullptr);
    ~AppController() override;

    Status status() const { return m_status; }
    double spinnerPhase() const { return m_spinnerPhase; }
    const QString& lastTranscript() const { return m_lastTranscript; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    bool hotkeyActive() const { return m_hotkeyActive; }
    qint64 recordingSession() const override { return m_recordingSession; }
    HotkeyManager& hotkey() { return m_hotkey; }

    const QString& language() const override { return m_language; }
    void setLanguage(const QString& language);
    bool followSpokenLanguage() const override { return m_followSpokenLanguage; }
    void setFollowSpokenLanguage(bool follow);
    const Shortcut& shortcut() const { return m_shortcut; }
    void setShortcut(const Shortcut& shortcut);
    QString shortcutDisplay() const { return m_shortcut.display(); }
    ActivationMode activationMode() const { return m_activationMode; }
    void setActivationMode(ActivationMode mode);
    QString activationModeRaw() const { return ActivationModes::raw(m_activationMode); }
    void setActivationModeRaw(const QString& raw);
    QString triggerDescription() const;

    // Transcripts go here instead of being typed while it is set.
    std::function<void(const QString&)> practiceSink;

    // A transcript is typed with a space after it, so the next take does not run into it.
    static QString typedForm(const QString& text);

    Q_INVOKABLE void beginRecording();
    Q_INVOKABLE void finishRecording();
    Q_INVOKABLE void cancelRecording();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void cancelTranscription();
    Q_INVOKABLE void startHotkeyIfPossible();
    // Types the last transcript again at the cursor: text a failed or misdirected take lost.
    Q_INVOKABLE void typeLastTranscript();
    // Whether keys can be observed at all (else the shortcut is off for want of a display).
    bool keyboardTrusted() const;

Q_SIGNALS:
    void statusChanged();
    void spinnerPhaseChanged();
    void lastTranscriptChanged();
    void lastErrorChanged();
    void hotkeyActiveChanged();
    void languageChanged();
    void followSpokenLanguageChanged();
    void shortcutChanged();
    void activationModeChanged();
    void triggerDescriptionChanged();

private:
    void listenAhead();
    void dropListening();
    void setStatus(Status status);
    void updateSpinner();
    void setLastError(std::optional<QString> error);
    // Tells the user something about the take going on, in the capsule and the log, without
    // the alert of an error.
    void showNotice(const QString& message);
    // In the capsule for a while, then the take's phase again.
    void showMessage(const QString& message);
    void healStaleStatus();
    void startWatchdog(std::chrono::milliseconds held);

    // What a released take reaches.
    void setIdle() override;
    void showError(const QString& message) override;
    void setLastTranscript(const QString& text) override;
    bool practise(const QString& transcript) override;
    void forget(ReleasedTake* take) override;

    DictationNeighbours m_n;
    Preferences m_preferences;
    HotkeyManager m_hotkey;

    Status m_status = Status::idle;
    double m_spinnerPhase = 0;
    QString m_lastTranscript;
    std::optional<QString> m_lastError;
    bool m_hotkeyActive = false;
    QString m_language;
    bool m_followSpokenLanguage = true;
    Shortcut m_shortcut;
    ActivationMode m_activationMode = ActivationMode::hold;

    qint64 m_recordingSession = 0;
    // The transcription of the last released take; earlier ones may still be typing.
    QPointer<ReleasedTake> m_releasedTake;
    std::optional<std::chrono::milliseconds> m_recordingStartedAt;
    std::unique_ptr<Timer> m_spinnerTimer;
    std::unique_ptr<Timer> m_capTimer;
    std::unique_ptr<Timer> m_watchdogTimer;
};

} // namespace velnora
