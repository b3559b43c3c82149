/*
 * Chooses the shortcut-binding advice for a session. The first given desktop name that equals a
 * table entry, ignoring case, selects that entry's text. With no match, the general text is
 * returned.
 */
#include "desktop/WaylandAdvice.h"

namespace velnora::WaylandAdvice {
namespace {

struct DesktopAdvice {
    QStringView desktop; // as XDG_CURRENT_DESKTOP names it
    QStringView advice;
};

// Names must match whole, so a desktop reported under any other name, even a related one, gets the
// general advice.
constexpr DesktopAdvice desktopAdvice[] = {
    {u"sway",
     u"sway gives Velnora no global shortcut. Bind one in sway's config, for example \"bindsym --no-repeat Mod4+space "
     u"exec velnora begin\" and \"bindsym --release Mod4+space exec velnora finish\", then reload sway."},
    {u"Hyprland",
     u"Hyprland gives Velnora no global shortcut here. Bind one in hyprland.conf, for example \"bind = SUPER, space, "
     u"exec, velnora begin\" and \"bindr = SUPER, space, exec, velnora finish\"."},
    {u"GNOME",
     u"GNOME gives Velnora no global shortcut here. Add one in Settings → Keyboard → Custom Shortcuts with the "
     u"command \"velnora toggle\": one press starts a take, the next finishes it."},
    {u"KDE",
     u"KDE Plasma gives Velnora no global shortcut here. Add one in System Settings → Keyboard → Shortcuts → Add New "
     u"→ Command or Script with the command \"velnora toggle\": one press starts a take, the next finishes it."},
};

constexpr QStringView general =
    u"This desktop gives Velnora no global shortcut. Bind \"velnora begin\" to a key's press and \"velnora finish\" "
    u"to its release in your desktop's keyboard shortcuts, or \"velnora toggle\" where only a press can be bound.";

} // namespace

// The list order decides the result. For {"ubuntu", "gnome"}, "ubuntu" matches nothing, then
// "gnome" returns the GNOME text. An empty list returns the general advice.
QString bindCommands(const QStringList& desktops)
{
    for (const QString& desktop : desktops) {
        for (const DesktopAdvice& entry : desktopAdvice) {
            if (desktop.compare(entry.desktop, Qt::CaseInsensitive) == 0)
                return entry.advice.toString();
        }
    }
    return general.toString();
}

} // namespace velnora::WaylandAdvice
