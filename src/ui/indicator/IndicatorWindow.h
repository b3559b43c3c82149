#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace velnora {

class RecordingIndicator;

// The capsule's surface: a frameless window above everything that never takes the focus,
// made when the indicator opens its panel and dropped when it closes it. It lets clicks
// through except while the capsule has a button to press.
class IndicatorWindow : public QObject {
    Q_OBJECT

public:
    IndicatorWindow(QQmlEngine& engine, RecordingIndicator& indicator, QObject* parent = nullptr);
    ~IndicatorWindow() override;

    QQuickWindow* window() const { return m_window.get(); }
    // Where the surface stands in a screen's available area: centred, its bottom edge 6 % of
    // the area's height above the area's bottom.
    static QPoint placement(const QRect& available, const QSize& surface);
    // Whether a Qt platform can show a window that never takes the focus. Native Wayland cannot:
    // the compositor focuses every new window, so there the capsule is left out.
    static bool keepsFocusAway(const QString& platformName);

    // Applied to the native window once shown (the X11 "on every workspace" hint).
    std::function<void(QQuickWindow&)> onShown;

private:
    void openOrClose();
    void updateInput();

    QQmlEngine& m_engine;
    RecordingIndicator& m_indicator;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace velnora
