#include "ui/panel/PanelWindow.h"

#include "ui/QmlWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace velnora {
namespace {

constexpr int gap = 6;

} // namespace

PanelWindow::PanelWindow(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
}

PanelWindow::~PanelWindow() = default;

QPoint PanelWindow::placement(const QRect& available, const QSize& panel, std::optional<QRect> itemGeometry,
                              QPoint pointer)
{
    const QRect anchor = itemGeometry && itemGeometry->isValid() ? *itemGeometry : QRect(pointer, QSize(1, 1));
    const bool upperHalf = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - panel.width() / 2;
    int y = upperHalf ? anchor.bottom() + 1 + gap : anchor.top() - gap - panel.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - panel.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
    return {x, y};
}

bool PanelWindow::ensureWindow()
{
    if (m_window)
        return true;
    m_window = createQmlWindow(m_engine, QStringLiteral("panel/PanelWindow.qml"));
    if (!m_window)
        return false;
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Like a pop-over: it goes away when the user turns to something else.
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (!m_window->isActive())
            hide();
    });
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
    const QScreen* screen = QGuiApplication::screenAt(itemGeometry ? itemGeometry->center() : pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        m_window->setPosition(placement(screen->availableGeometry(), m_window->size(), itemGeometry, pointer));
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void PanelWindow::hide()
{
    if (!m_window)
        return;
    if (m_pointerGrabbed)
        m_window->setMouseGrabEnabled(false);
    m_pointerGrabbed = false;
    m_window->hide();
}

} // namespace velnora
