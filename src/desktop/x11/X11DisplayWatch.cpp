#include "desktop/x11/X11DisplayWatch.h"

#include "desktop/x11/X11Display.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace velnora {

std::unique_ptr<X11DisplayWatch> X11DisplayWatch::open(const QByteArray& name)
{
    auto display = X11Display::open(name);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11DisplayWatch>(new X11DisplayWatch(std::move(display)));
}

X11DisplayWatch::X11DisplayWatch(std::unique_ptr<X11Display> display)
    : m_display(std::move(display))
    , m_notifier(std::make_unique<QSocketNotifier>(m_display->fd(), QSocketNotifier::Read))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { read(); });
}

X11DisplayWatch::~X11DisplayWatch() = default;

void X11DisplayWatch::read()
{
    // Nothing is selected on this connection; reading is what notices the end of the stream.
    Display* display = m_display->get();
    while (!m_display->isBroken() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    if (m_display->isBroken()) {
        m_notifier->setEnabled(false);
        Q_EMIT lost();
    }
}

} // namespace velnora
