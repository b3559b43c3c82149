#include "desktop/x11/X11FocusedWindow.h"

#include "desktop/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

#include <unistd.h>

namespace velnora {
namespace {

// A window's property holding one 32-bit value (Xlib hands it over as a long), if it has one.
std::optional<unsigned long> propertyValue(X11Display& connection, Window window, const char* name, Atom expected)
{
    Display* display = connection.get();
    X11Display::ErrorTrap trap(connection);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, expected, &type, &format,
                           &count, &after, &data) != Success || !data)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

} // namespace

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
    return propertyValue(*m_display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW).value_or(None);
}

bool X11FocusedWindow::isOwn() const
{
    const Window window = Window(this->window());
    if (window == None)
        return false;
    return propertyValue(*m_display, window, "_NET_WM_PID", XA_CARDINAL) == static_cast<unsigned long>(getpid());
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
