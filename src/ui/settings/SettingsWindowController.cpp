/*
 * Creates the settings window from QML the first time it is asked for, fixes its size and centres
 * it. Later calls only bring that same window to the front.
 */
#include "ui/settings/SettingsWindowController.h"

#include "ui/QmlWindow.h"

#include <QQuickWindow>
#include <QScreen>

namespace velnora {

SettingsWindowController::SettingsWindowController(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::present()
{
    if (!m_window) {
        m_window = createQmlWindow(m_engine, QStringLiteral("settings/SettingsWindow.qml"));
        // If loading fails, nothing is stored, so the next call tries again.
        if (!m_window)
            return;
        m_window->setFlag(Qt::WindowMaximizeButtonHint, false);
        // Setting the minimum and maximum to the loaded size makes the window a fixed size.
        m_window->setMinimumSize(m_window->size());
        m_window->setMaximumSize(m_window->size());
        if (const QScreen* screen = m_window->screen()) {
            QRect frame(QPoint(), m_window->size());
            // Centred in the screen's available area, which leaves out areas such as the taskbar
            // or dock.
            frame.moveCenter(screen->availableGeometry().center());
            m_window->setPosition(frame.topLeft());
        }
    }
    // Raising and activating as well as showing brings an already open window in front of others.
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace velnora
