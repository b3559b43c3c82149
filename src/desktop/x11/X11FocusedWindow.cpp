#include "desktop/x11/X11FocusedWindow.h"

#include "desktop/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velnora {

X11FocusedWindow::X11FocusedWindow(QByteArray displayName)
    : m_display(X11Display::open(displayName))
{
}

X11FocusedWindow::~X11FocusedWindow() = default;

quint64 X11FocusedWindow::window() const
{
    if (!m_display || m_display->isBroken())
        return 0;
    Display* display = m_display->get();
    X11Display::ErrorTrap trap(*m_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success || !data)
        return 0;
    const Window window = count == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    return window;
}

void X11FocusedWindow::activate(quint64 window)
{
    if (!m_display || m_display->isBroken() || window == 0)
        return;
    Display* display = m_display->get();
    X11Display::ErrorTrap trap(*m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 2, a pager: the user asked for it, so window managers do not refuse it as focus stealing.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    trap.sync();
}

QString X11FocusedWindow::windowClass() const
{
    const Window window = Window(this->window());
    if (window == None)
        return {};
    Display* display = m_display->get();
    X11Display::ErrorTrap trap(*m_display);
    XClassHint hint{};
    // A window that closed since the root named it answers with an error, caught by the trap.
    if (!XGetClassHint(display, window, &hint) || trap.sync() != 0)
        return {};
    const QString windowClass = QString::fromUtf8(hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return windowClass;
}

} // namespace velnora
