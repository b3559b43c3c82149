#include "desktop/DesktopBackendLoader.h"

#include "desktop/SessionProbe.h"
#include "desktop/x11/X11DisplayWatch.h"
#include "desktop/x11/X11KeyboardLayout.h"

namespace velnora {

DesktopBackends loadDesktopBackends(const QProcessEnvironment& environment)
{
    // Before the probe, which may wait on the portals: a display lost meanwhile still ends the service.
    auto display = X11DisplayWatch::open();
    const SessionFacts session = probeSession(environment);
    DesktopBackends backends = DesktopBackends::open(chooseBackends(session));
    backends.display = std::move(display);
    // Under GNOME and KDE on Wayland, XWayland's keymap is the session's.
    backends.layout = std::make_unique<X11KeyboardLayout>();
    backends.canRequestAccess = session.isWayland();
    return backends;
}

} // namespace velnora
