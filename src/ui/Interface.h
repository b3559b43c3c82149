#pragma once

#include "ui/UiContext.h"

#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class QQmlEngine;

namespace velnora {

class IndicatorWindow;
class PanelWindow;
class SettingsWindowController;
class TrayIcon;

// Velnora's face: the tray item, the panel, the capsule and the settings window, all drawn
// from the running application's shared objects.
class Interface : public QObject {
    Q_OBJECT

public:
    static inline const QString onboardingKey = QStringLiteral("hasCompletedOnboarding");
    static inline const QString obsoleteHistoryKey = QStringLiteral("transcriptHistory");

    explicit Interface(const UiServices& services, QObject* parent = nullptr);
    // Before anything measures text: the interface's font, and a life that goes on with no
    // window open.
    static void prepareApplication();
    ~Interface() override;

    // After start-up: the first run shows its welcome, and the stale history goes.
    void launch();
    // The user started Velnora again while it runs.
    void reopen();
    void showPanel(std::optional<QRect> itemGeometry = std::nullopt);
    void showSettings();

    QQmlEngine& engine() const { return *m_engine; }
    UiContext& context() const { return *m_context; }
    SettingsWindowController& settingsWindow() const { return *m_settings; }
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
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<IndicatorWindow> m_indicator;
    std::unique_ptr<TrayIcon> m_tray;
};

} // namespace velnora
