#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velnora {

class AppController;

// Velnora's item in the system tray: its image follows the take, activating it opens the
// panel, and its menu serves trays that only show menus.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(AppController& controller, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether a tray host is there to show the item at all.
    static bool available();
    QMenu& menu() const { return *m_menu; }
    QAction& takeAction() const { return *m_take; }
    QIcon icon() const;

    // The transcribing image: a waveform whose bars move with the phase (0 to 1).
    static QIcon waveform(double phase);

Q_SIGNALS:
    // The item was clicked; its geometry when the tray reports one.
    void activated(std::optional<QRect> geometry);
    void settingsRequested();
    void quitRequested();

private:
    void update();

    AppController& m_controller;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_item;
    QAction* m_take = nullptr;
};

} // namespace velnora
