#pragma once

#include "core/audio/LevelMeter.h"
#include "ui/onboarding/OnboardingStep.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace velnora {

class AppController;
class Clock;
class MicrophoneChoice;
class Permissions;
class ProviderSettings;
class SoundPlayer;
class Timer;

// What the onboarding's views show and change: the step, the two grants as last seen with the
// microphone's level while they are asked for, and the practice box. Everything chosen is written straight into the shared objects.
class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding window")
    Q_PROPERTY(int step READ stepIndex NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(bool goingForward READ goingForward NOTIFY stepChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stepChanged)
    Q_PROPERTY(bool canAdvance READ canAdvance NOTIFY canAdvanceChanged)
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool accessibilityAsked READ accessibilityAsked NOTIFY permissionsChanged)
    Q_PROPERTY(bool microphoneDenied READ microphoneDenied NOTIFY permissionsChanged)
    Q_PROPERTY(bool canLeavePermissions READ canLeavePermissions NOTIFY permissionsChanged)
    Q_PROPERTY(QString microphoneDetail READ microphoneDetail NOTIFY permissionsChanged)
    Q_PROPERTY(QString microphoneAction READ microphoneAction NOTIFY permissionsChanged)
    Q_PROPERTY(QString accessibilityDetail READ accessibilityDetail NOTIFY permissionsChanged)
    Q_PROPERTY(QString accessibilityAction READ accessibilityAction NOTIFY permissionsChanged)
    Q_PROPERTY(bool accessibilityWaiting READ accessibilityWaiting NOTIFY permissionsChanged)
    Q_PROPERTY(QString accessibilityAdvice READ accessibilityAdvice CONSTANT)
    Q_PROPERTY(QString practiceText READ practiceText NOTIFY practiceChanged)
    Q_PROPERTY(bool practiceLanded READ practiceLanded NOTIFY practiceChanged)
    Q_PROPERTY(QString tryItMessage READ tryItMessage NOTIFY shortcutTextsChanged)
    Q_PROPERTY(QString practicePlaceholder READ practicePlaceholder NOTIFY shortcutTextsChanged)
    Q_PROPERTY(QString recapShortcut READ recapShortcut NOTIFY shortcutTextsChanged)
    Q_PROPERTY(QString recapLanguage READ recapLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString recapFlag READ recapFlag NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languageChips READ languageChips CONSTANT)
    Q_PROPERTY(QVariantList providerRows READ providerRows NOTIFY providerChanged)
    Q_PROPERTY(QString providerName READ providerName NOTIFY providerChanged)
    Q_PROPERTY(QString providerSymbol READ providerSymbol NOTIFY providerChanged)
    Q_PROPERTY(velnora::LevelMeter* meter READ meter CONSTANT)

public:
    static constexpr std::chrono::milliseconds permissionWatchInterval{500};
    static inline const QString pressSound = QStringLiteral("Blow");
    static constexpr float pressVolume = 0.1f;

    OnboardingModel(AppController& controller, Permissions& permissions, ProviderSettings& providers, Clock& clock,
                    SoundPlayer& player, MicrophoneChoice& microphones, QObject* parent = nullptr);
    ~OnboardingModel() override;

    OnboardingStep step() const { return m_step; }
    int stepIndex() const { return int(m_step); }
    QString stepName() const { return OnboardingSteps::name(m_step); }
    static int stepCount() { return int(OnboardingSteps::all.size()); }
    bool goingForward() const { return m_goingForward; }
    QString primaryTitle() const { return OnboardingSteps::primaryTitle(m_step); }
    bool canAdvance() const { return m_step != OnboardingStep::permissions || canLeavePermissions(); }

    bool microphoneGranted() const { return m_microphoneGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool accessibilityAsked() const { return m_accessibilityAsked; }
    bool microphoneDenied() const { return m_microphoneDenied; }
    // Where the desktop has no way in or out to grant (its advice says what to bind instead),
    // the microphone is enough: waiting for keyboard access would keep the card here for good.
    bool canLeavePermissions() const
    {
        return m_microphoneGranted && (m_accessibilityGranted || !accessibilityAdvice().isEmpty());
    }
    QString microphoneDetail() const;
    QString microphoneAction() const;
    QString accessibilityDetail() const;
    QString accessibilityAction() const;
    // What the user can do where this desktop gives no way to read or type keys.
    QString accessibilityAdvice() const;
    bool accessibilityWaiting() const { return m_accessibilityAsked && !m_accessibilityGranted; }

    const QString& practiceText() const { return m_practiceText; }
    bool practiceLanded() const { return m_practiceLanded; }
    QString tryItMessage() const;
    QString practicePlaceholder() const;
    QString recapShortcut() const;
    QString recapLanguage() const;
    QString recapFlag() const;
    static QVariantList languageChips();
    QVariantList providerRows() const;
    QString providerName() const;
    QString providerSymbol() const;
    // Whether the permission watcher is running (only while the permissions step is shown).
    bool watchingPermissions() const;
    // Listens only while the permissions step is shown.
    LevelMeter* meter() { return &m_meter; }

    Q_INVOKABLE void advance();
    Q_INVOKABLE void retreat();
    // The primary button or Return: the press sound, then the next step, or completion on the last.
    Q_INVOKABLE void activatePrimary();
    Q_INVOKABLE void refreshPermissions();
    Q_INVOKABLE void requestMicrophone();
    Q_INVOKABLE void requestAccessibility();
    Q_INVOKABLE void selectLanguage(const QString& code);
    Q_INVOKABLE void selectProvider(const QString& raw);
    // The close button or Escape.
    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }
    // The window goes: the watcher stops and transcripts are typed again.
    void dismiss();

Q_SIGNALS:
    void stepChanged();
    void canAdvanceChanged();
    void permissionsChanged();
    void practiceChanged();
    void shortcutTextsChanged();
    void languageChanged();
    void providerChanged();
    void closeRequested();
    // "Done" was pressed on the last step.
    void completed();

private:
    void moveTo(OnboardingStep step, bool forward);
    void appendPractice(const QString& transcript);

    AppController& m_controller;
    Permissions& m_permissions;
    ProviderSettings& m_providers;
    SoundPlayer& m_player;
    std::unique_ptr<Timer> m_watcher;
    LevelMeter m_meter;
    OnboardingStep m_step = OnboardingStep::welcome;
    bool m_goingForward = true;
    bool m_microphoneGranted = false;
    bool m_accessibilityGranted = false;
    bool m_accessibilityAsked = false;
    bool m_microphoneDenied = false;
    bool m_ownsSink = false;
    QString m_practiceText;
    bool m_practiceLanded = false;
};

} // namespace velnora
