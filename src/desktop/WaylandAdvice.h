#pragma once

#include <QStringList>
#include <QStringView>

// What the user can do where the session offers Velnora no way in or out.
namespace velnora::WaylandAdvice {

inline constexpr QStringView noSession =
    u"No desktop session was found (neither WAYLAND_DISPLAY nor DISPLAY is set). Start Velnora from inside your "
    u"desktop session.";
inline constexpr QStringView noTyping =
    u"This desktop offers Velnora no way to type (neither the virtual-keyboard protocol nor the RemoteDesktop "
    u"portal), so dictated text cannot be typed here; \"velnora take\" prints it instead.";
// Where the kernel's keyboards cannot be read: the way to hold any key, fn included.
inline constexpr QStringView inputGroup =
    u"To hold your shortcut in any application, the fn key included, let Velnora read the keyboards: run \"sudo "
    u"usermod -aG input $USER\", then log out and back in.";

// How to start and finish a take from a binding of the desktop's own, for the desktops
// (XDG_CURRENT_DESKTOP) Velnora knows; any other gets the general advice.
QString bindCommands(const QStringList& desktops);

} // namespace velnora::WaylandAdvice
