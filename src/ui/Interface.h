#pragma once

#include "ui/UiContext.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QRect>

#include <memory>
#include <optional>

class QQmlEngine;

namespace velnora {

class IndicatorWindow;
class OnboardingController;
class PanelWindow;
class SettingsWindowController;
class TrayIcon;

// Velnora's face: the tray item, the panel, the capsule and the settings window, all drawn
// from the running application's shared objects.
class Interface : public QObject {
    Q_OBJECT

public:
    static inline const QString obsoleteHistoryKey = QStringLiteral("transcriptHistory");

    explicit Interface(const UiServices& services, QObject* parent = nullptr);
    // Before anything measures text: the interface's font, and a life that goes on with no
    // window open.
    static void prepareApplication();
    // The Qt platform the interface should use, where Qt's own choice would be wrong: on a Wayland
    // session with XWayland, X11, the only place a window may be put at the pointer and be kept
    // from taking the focus. Empty: leave it to Qt (or to the user's QT_QPA_PLATFORM).
    static QByteArray platformOverride(const QProcessEnvironment& environment, bool x11Reachable);
    ~Interface() override;

    // After start-up: until the onboarding was once completed it opens, and the stale history goes.
    void launch();
    // The user started Velnora again while it runs.
    void reopen();
    void showPanel(std::optional<QRect> itemGeometry = std::nullopt);
    void showSettings();

    QQmlEngine& engine() const { return *m_engine; }
    UiContext& context() const { return *m_context; }
    SettingsWindowController& settingsWindow() const { return *m_settings; }
    OnboardingController& onboarding() const { return *m_onboarding; }
    PanelWindow& panel() const { return *m_panel; }
    IndicatorWindow& indicator() const { return *m_indicator; }
    // Null where no tray host runs; the bus commands still open the windows.
    TrayIcon* tray() const { return m_tray.get(); }

Q_SIGNALS:
    void quitRequested();

private:
    void showWelcome();

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<UiContext> m_context;
    std::unique_ptr<SettingsWindowController> m_settings;
    std::unique_ptr<OnboardingController> m_onboarding;
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<IndicatorWindow> m_indicator;
    std::unique_ptr<TrayIcon> m_tray;
};

} // namespace velnora
