/*
 * Follows the recording indicator. When its panel opens, a capsule window is built from QML, sized
 * to the panel, placed near the bottom of the primary screen and shown; when the panel closes, the
 * window is destroyed. Each phase change reads again whether the capsule is interactive and
 * switches the window's input transparency to match.
 */
#include "ui/indicator/IndicatorWindow.h"

#include "core/indicator/RecordingIndicator.h"
#include "ui/QmlWindow.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include <cmath>

namespace velnora {

IndicatorWindow::IndicatorWindow(QQmlEngine& engine, RecordingIndicator& indicator, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_indicator(indicator)
{
    connect(&indicator, &RecordingIndicator::panelOpenChanged, this, &IndicatorWindow::openOrClose);
    connect(&indicator, &RecordingIndicator::phaseChanged, this, &IndicatorWindow::updateInput);
    // Run once here so an indicator whose panel is already open gets its window at construction.
    openOrClose();
}

IndicatorWindow::~IndicatorWindow() = default;

QPoint IndicatorWindow::placement(const QRect& available, const QSize& surface)
{
    const int left = available.x() + available.width() / 2 - surface.width() / 2;
    // For an available area at y 0 that is 1000 high, bottom is 1000 - 60 = 940, and the surface's
    // top sits at 940 minus its height.
    const int bottom = available.y() + available.height() - int(std::lround(0.06 * available.height()));
    return {left, bottom - surface.height()};
}

bool IndicatorWindow::keepsFocusAway(const QString& platformName) { return !platformName.startsWith(u"wayland"); }

void IndicatorWindow::openOrClose()
{
    if (!m_indicator.panelOpen()) {
        m_window.reset();
        return;
    }
    // If the window is already up when another open signal arrives, it is left as it is.
    if (m_window)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, or on native Wayland, no window is made; the next panelOpenChanged
    // tries again.
    if (!screen || !keepsFocusAway(QGuiApplication::platformName()))
        return;
    m_window = createQmlWindow(m_engine, QStringLiteral("indicator/CapsuleWindow.qml"));
    if (!m_window)
        return;
    const QSizeF panel = m_indicator.panelSize();
    // Rounded up so a fractional panel size is never clipped: 180.2 x 44 gives 181 x 44.
    const QSize surface(int(std::ceil(panel.width())), int(std::ceil(panel.height())));
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                       | Qt::NoDropShadowWindowHint);
    // A clear surface around the capsule wants an alpha channel from the first frame.
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->resize(surface);
    // Equal minimum and maximum pin the window to the surface size.
    m_window->setMinimumSize(surface);
    m_window->setMaximumSize(surface);
    m_window->setPosition(placement(screen->availableGeometry(), surface));
    // Input transparency is set before show, so clicks pass through from the first frame when the
    // capsule has nothing to press.
    updateInput();
    m_window->show();
    if (onShown)
        onShown(*m_window);
}

void IndicatorWindow::updateInput()
{
    if (m_window)
        m_window->setFlag(Qt::WindowTransparentForInput, !m_indicator.isInteractive());
}

} // namespace velnora
