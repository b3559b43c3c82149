#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "common/Preferences.h"
#include "desktop/ShortcutRecorder.h"
#include "ui/PermissionPoll.h"
#include "ui/settings/AboutPaneModel.h"
#include "ui/settings/GeneralPaneModel.h"
#include "ui/settings/ProviderPaneModel.h"
#include "ui/settings/SettingsNavigator.h"
#include "ui/settings/ShortcutPaneModel.h"

#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace velnora {

class AppController;
class Clock;
class AboutPaneModel;
class CompositorWatch;
class FeedbackSettings;
class FileChooser;
class FocusedWindow;
class LoginItem;
class MicrophoneChoice;
class ModelCatalog;
class ModelDownloadManager;
class PermissionPoll;
class Permissions;
class ProviderSettings;
class RecordingIndicator;
class SettingsNavigator;
class ShortcutRecorder;
class SoundPlayer;
class SpeechService;
class TermStore;

// What the interface is drawn from: the application's shared objects.
struct UiServices {
    Clock& clock;
    AppController& controller;
    RecordingIndicator& indicator;
    ProviderSettings& providers;
    FeedbackSettings& feedback;
    SoundPlayer& player;
    MicrophoneChoice& microphones;
    LoginItem& loginItem;
    Permissions& permissions;
    TermStore& terms;
    FileChooser& files;
    ModelCatalog& catalog;
    ModelDownloadManager& downloads;
    // Tests API keys.
    SpeechService& speech;
    // Whether windows can be see-through.
    CompositorWatch& compositor;
    // Releases a loaded on-device model.
    std::function<void()> unloadOnDevice;
    // The desktop's focus, where Velnora can see it; null elsewhere.
    FocusedWindow* focus = nullptr;
    // Whether the desktop shows a tray for Velnora's icon (stock GNOME shows none): the onboarding
    // says how to reach the settings without one.
    bool trayShown = true;
};

// The shared objects as QML sees them (`Velnora.controller.status`, …), one per engine. The
// objects are handed over as they are: every view binds to the real thing.
class UiContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Velnora)
    QML_SINGLETON
    Q_PROPERTY(velnora::AppController* controller READ controller CONSTANT)
    Q_PROPERTY(velnora::RecordingIndicator* indicator READ indicator CONSTANT)
    Q_PROPERTY(velnora::ProviderSettings* providers READ providers CONSTANT)
    Q_PROPERTY(velnora::TermStore* terms READ terms CONSTANT)
    Q_PROPERTY(velnora::PermissionPoll* panelPermissions READ panelPermissions CONSTANT)
    Q_PROPERTY(velnora::PermissionPoll* panePermissions READ panePermissions CONSTANT)
    Q_PROPERTY(velnora::AboutPaneModel* aboutPane READ aboutPane CONSTANT)
    Q_PROPERTY(velnora::SettingsNavigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(velnora::ShortcutRecorder* shortcutRecorder READ shortcutRecorder CONSTANT)
    Q_PROPERTY(QVariantMap platformTexts READ platformTexts CONSTANT)
    Q_PROPERTY(velnora::PreferenceWrites* preferenceWrites READ preferenceWrites CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString build READ build CONSTANT)
    Q_PROPERTY(QString providerName READ providerName NOTIFY providerNameChanged)
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageNameChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool composited READ composited NOTIFY compositedChanged)

public:
    UiContext(const UiServices& services, QObject* parent = nullptr);
    ~UiContext() override;

    // Makes this the context of an engine's views; call before loading any.
    void install(QQmlEngine& engine);
    static UiContext* create(QQmlEngine* engine, QJSEngine*);

    AppController* controller() const { return &m_services.controller; }
    RecordingIndicator* indicator() const { return &m_services.indicator; }
    ProviderSettings* providers() const { return &m_services.providers; }
    TermStore* terms() const { return &m_services.terms; }
    FileChooser& files() const { return m_services.files; }
    PermissionPoll* panelPermissions() const { return m_panelPermissions.get(); }
    PermissionPoll* panePermissions() const { return m_panePermissions.get(); }
    AboutPaneModel* aboutPane() const { return m_aboutPane.get(); }
    SettingsNavigator* navigator() const { return m_navigator.get(); }
    // Edits the controller's shortcut (the Shortcut pane, the welcome guide's practice step): what it
    // shows follows the controller, what it takes is stored there.
    ShortcutRecorder* shortcutRecorder() const { return m_recorder.get(); }
    // The texts that read differently on Linux, by name, for the views.
    QVariantMap platformTexts() const;
    // Whether the last change could be saved, for the settings window to say so.
    static PreferenceWrites* preferenceWrites() { return &PreferenceWrites::shared(); }
    static QString version();
    static QString build();
    QString providerName() const;
    QString languageName() const;

    Q_INVOKABLE static QString languageNameFor(const QString& code);
    // The providers pane's state, made for one showing of the pane and owned by `owner`.
    Q_INVOKABLE velnora::ProviderPaneModel* providerPane(QObject* owner);
    // The General and Shortcut panes' state, likewise.
    Q_INVOKABLE velnora::GeneralPaneModel* generalPane(QObject* owner);
    Q_INVOKABLE velnora::ShortcutPaneModel* shortcutPane(QObject* owner);
    // "idle", "recording" or "transcribing": QML compares names, not numbers.
    QString status() const;
    // A compositing manager runs: frameless windows can be see-through, and are shaped otherwise.
    bool composited() const;
    Q_INVOKABLE void showSettings() { Q_EMIT settingsRequested(); }
    Q_INVOKABLE void showWelcome() { Q_EMIT welcomeRequested(); }
    Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }

Q_SIGNALS:
    void providerNameChanged();
    void languageNameChanged();
    void statusChanged();
    void compositedChanged();
    void settingsRequested();
    void welcomeRequested();
    void quitRequested();

private:
    UiServices m_services;
    std::unique_ptr<PermissionPoll> m_panelPermissions;
    std::unique_ptr<PermissionPoll> m_panePermissions;
    std::unique_ptr<AboutPaneModel> m_aboutPane;
    std::unique_ptr<SettingsNavigator> m_navigator;
    std::unique_ptr<ShortcutRecorder> m_recorder;
};

} // namespace velnora
