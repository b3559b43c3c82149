#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace velnora {

class Clock;
class FocusedWindow;
class Timer;

// The small panel that drops from the tray item: a frameless window placed at the item, or at
// the pointer where the tray tells no geometry, and hidden again as a tray's pop-up is: when it
// loses the focus, on Escape, and on a click anywhere outside it.
class PanelWindow : public QObject {
    Q_OBJECT

public:
    // `focus` tells and moves the desktop's focus; null where Velnora cannot see it.
    PanelWindow(QQmlEngine& engine, Clock& clock, FocusedWindow* focus, QObject* parent = nullptr);
    ~PanelWindow() override;

    // Text is about to be typed: the panel must not be where it lands. A showing panel hides
    // and the window the user was in before it opened gets the focus back; `then` runs once it
    // has it, or once the window manager had a fair time to give it.
    void handBackFocus(std::function<void()> then);

    // Shows the panel at the tray item (or the pointer), or hides it when it is showing.
    void toggle(std::optional<QRect> itemGeometry);
    void show(std::optional<QRect> itemGeometry);
    void hide();
    QQuickWindow* window() const { return m_window.get(); }

    // Below the item when it sits in the upper half of the screen, above it otherwise; at the
    // pointer the same way; always inside the available area.
    static QPoint placement(const QRect& available, const QSize& panel, std::optional<QRect> itemGeometry,
                            QPoint pointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ensureWindow();
    void finishFocusWait();

    QQmlEngine& m_engine;
    Clock& m_clock;
    FocusedWindow* m_focus;
    std::unique_ptr<QQuickWindow> m_window;
    // The window that had the focus when the panel opened.
    quint64 m_previous = 0;
    std::unique_ptr<Timer> m_focusWait;
    std::function<void()> m_afterFocus;
    // The pointer is ours while the panel shows, so a click outside it reaches it.
    bool m_pointerGrabbed = false;
};

} // namespace velnora
