/*
 * Shows and hides the tray panel and gives the focus back when text is about to be typed. The QML
 * window is created on the first show and placed by placement inside the available area of the
 * screen under the item or the pointer. It hides when it loses activation, on Escape, or on a
 * press outside it, which it only sees while it holds the pointer grab. show records the window
 * that had the focus. handBackFocus hides the panel, asks FocusedWindow to activate that window,
 * then polls with the timer until it has the focus or the patience runs out. Only then does
 * finishFocusWait run the caller's function.
 */
#include "ui/panel/PanelWindow.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "desktop/FocusedWindow.h"
#include "ui/QmlWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace velnora {
namespace {

// Pixels left between the anchor's edge and the panel, whether the panel sits below or above it.
constexpr int gap = 6;
// How often, and how long at most, the focus is looked for after the panel gave it back.
constexpr std::chrono::milliseconds focusPoll{20};
constexpr std::chrono::milliseconds focusPatience{1500};

} // namespace

PanelWindow::PanelWindow(QQmlEngine& engine, Clock& clock, FocusedWindow* focus, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
    , m_focus(focus)
    , m_focusWait(clock.createTimer())
{
}

PanelWindow::~PanelWindow() = default;

QPoint PanelWindow::placement(const QRect& available, const QSize& panel, std::optional<QRect> itemGeometry,
                              QPoint pointer)
{
    // With no valid item geometry the anchor is a one-pixel rectangle at the pointer, so the same
    // rules place the panel by the pointer.
    const QRect anchor = itemGeometry && itemGeometry->isValid() ? *itemGeometry : QRect(pointer, QSize(1, 1));
    const bool upperHalf = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - panel.width() / 2;
    // QRect::bottom() is the last row inside, so +1 starts the panel just below the anchor before
    // the gap is added.
    int y = upperHalf ? anchor.bottom() + 1 + gap : anchor.top() - gap - panel.height();
    // Example: available 0,0 1920×1080, item at 1800,0 24×24, panel 300 wide: x = 1811 − 150 =
    // 1661, clamped to 1919 + 1 − 300 = 1620. std::max keeps the upper bound at least the lower
    // one for a panel wider than the area, as std::clamp needs; such a panel sits at the left
    // edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - panel.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
    return {x, y};
}

bool PanelWindow::ensureWindow()
{
    if (m_window)
        return true;
    // On failure show() returns early and the panel stays hidden; a later call tries to create the
    // window again.
    m_window = createQmlWindow(m_engine, QStringLiteral("panel/PanelWindow.qml"));
    if (!m_window)
        return false;
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Like a pop-over: it goes away when the user turns to something else.
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (!m_window->isActive())
            hide();
    });
    // The filter sees the window's own events before the window handles them. Escape and outside
    // presses are handled here.
    m_window->installEventFilter(this);
    return true;
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get())
        return false;
    switch (event->type()) {
    case QEvent::Expose:
        // Where the window system lets a window take the pointer (X11), a click on the desktop or
        // in another application comes here too; a Wayland compositor takes the focus away instead.
        if (m_window->isExposed() && !m_pointerGrabbed)
            m_pointerGrabbed = m_window->setMouseGrabEnabled(true);
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        hide();
        return true;
    case QEvent::MouseButtonPress:
        // Presses inside the window's own rectangle go on to QML. Others come only through the
        // grab, so they hide the panel and are consumed.
        if (QRect(QPoint(), m_window->size()).contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return false;
        hide();
        return true;
    default:
        return false;
    }
}

void PanelWindow::toggle(std::optional<QRect> itemGeometry)
{
    if (m_window && m_window->isVisible()) {
        hide();
        return;
    }
    show(itemGeometry);
}

void PanelWindow::show(std::optional<QRect> itemGeometry)
{
    if (!ensureWindow())
        return;
    const QPoint pointer = QCursor::pos();
    // The screen is the one under the item's centre, else under the pointer, else the primary
    // screen. With none at all, the window keeps its last position.
    const QScreen* screen = QGuiApplication::screenAt(itemGeometry ? itemGeometry->center() : pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        m_window->setPosition(placement(screen->availableGeometry(), m_window->size(), itemGeometry, pointer));
    // Taken only when the panel is not already up, so a repeated show keeps the window recorded at
    // the first show.
    if (!m_window->isVisible())
        m_previous = m_focus ? m_focus->window() : 0;
    m_window->show();
    m_window->raise();
    // Activation is asked for so the panel holds the focus, which its activeChanged hiding depends
    // on.
    m_window->requestActivate();
}

void PanelWindow::hide()
{
    if (!m_window)
        return;
    // The grab is released only if it was granted.
    if (m_pointerGrabbed)
        m_window->setMouseGrabEnabled(false);
    m_pointerGrabbed = false;
    m_window->hide();
}

} // namespace velnora

namespace velnora {

void PanelWindow::handBackFocus(std::function<void()> then)
{
    // One text is typed at a time; one still waiting goes ahead rather than being dropped.
    finishFocusWait();
    // With no panel showing, there is nothing to give back, and `then` runs at once.
    if (!m_window || !m_window->isVisible()) {
        then();
        return;
    }
    m_window->hide();
    if (!m_focus || m_previous == 0) {
        then();
        return;
    }
    const quint64 previous = m_previous;
    m_focus->activate(previous);
    // Stored before the timer starts, so that finishFocusWait, from the poll or from a later call,
    // is what runs it.
    m_afterFocus = std::move(then);
    // The deadline is fixed once from the clock, so each poll only compares elapsed time against
    // it.
    const auto deadline = m_clock.elapsed() + focusPatience;
    m_focusWait->start(focusPoll, [this, previous, deadline] {
        if (m_focus->window() == previous) {
            finishFocusWait();
        } else if (m_clock.elapsed() >= deadline) {
            // Past the deadline the wait is logged, and the text still goes ahead.
            log::error(QStringLiteral("the window in use before the panel opened did not get the focus back"));
            finishFocusWait();
        }
    }, true);
}

// Runs the pending function at most once, since it is cleared before it runs. With nothing
// pending, it only stops the timer.
void PanelWindow::finishFocusWait()
{
    // Taken first: the timer's function goes with stop().
    auto then = std::exchange(m_afterFocus, nullptr);
    m_focusWait->stop();
    if (then)
        then();
}

} // namespace velnora
