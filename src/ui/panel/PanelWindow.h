#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace velnora {

// The small panel that drops from the tray item: a frameless window placed at the item, or at
// the pointer where the tray tells no geometry, and hidden again as a tray's pop-up is: when it
// loses the focus, on Escape, and on a click anywhere outside it.
class PanelWindow : public QObject {
    Q_OBJECT

public:
    explicit PanelWindow(QQmlEngine& engine, QObject* parent = nullptr);
    ~PanelWindow() override;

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

    QQmlEngine& m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // The pointer is ours while the panel shows, so a click outside it reaches it.
    bool m_pointerGrabbed = false;
};

} // namespace velnora
