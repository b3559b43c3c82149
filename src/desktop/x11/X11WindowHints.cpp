#include "desktop/x11/X11WindowHints.h"

#include "desktop/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velnora::X11WindowHints {

void showOnEveryWorkspace(unsigned long window)
{
    const std::unique_ptr<X11Display> display = X11Display::open();
    if (!display || window == 0)
        return;
    const Atom desktop = XInternAtom(display->get(), "_NET_WM_DESKTOP", False);
    const long every = 0xFFFFFFFF;
    X11Display::ErrorTrap trap(*display);
    // The property for a window not yet mapped, the request for one the window manager already manages.
    XChangeProperty(display->get(), window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&every), 1);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = desktop;
    request.xclient.format = 32;
    request.xclient.data.l[0] = every;
    request.xclient.data.l[1] = 2; // from a pager-like source: obey it
    XSendEvent(display->get(), DefaultRootWindow(display->get()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    trap.sync();
}

} // namespace velnora::X11WindowHints
