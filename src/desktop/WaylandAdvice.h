#pragma once

#include <QStringView>

// What the user can do where the session offers Velnora no way in or out.
namespace velnora::WaylandAdvice {

inline constexpr QStringView noSession =
    u"No desktop session was found (neither WAYLAND_DISPLAY nor DISPLAY is set). Start Velnora from inside your "
    u"desktop session.";
inline constexpr QStringView bindCommands =
    u"This desktop gives Velnora no global shortcut. Bind \"velnora begin\" to your key's press and \"velnora finish\" "
    u"to its release in your desktop's keyboard shortcuts (or \"velnora toggle\" where only a press can be bound), or "
    u"let Velnora read the keyboard: sudo usermod -aG input $USER, then log out and back in.";
inline constexpr QStringView noTyping =
    u"This desktop offers Velnora no way to type (neither the virtual-keyboard protocol nor the RemoteDesktop "
    u"portal), so dictated text cannot be typed here; \"velnora take\" prints it instead.";

} // namespace velnora::WaylandAdvice
