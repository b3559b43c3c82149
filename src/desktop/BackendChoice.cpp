#include "desktop/BackendChoice.h"

#include "desktop/WaylandAdvice.h"

namespace velnora {

SessionFacts SessionFacts::fromEnvironment(const QProcessEnvironment& environment)
{
    SessionFacts facts;
    facts.sessionType = environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower();
    facts.waylandDisplay = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    facts.x11Display = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    facts.desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    return facts;
}

// XWayland's DISPLAY sees only X clients' keys and types only into X windows, so a Wayland
// session never counts as X11; a session type that says nothing defers to the sockets.
bool SessionFacts::isWayland() const
{
    if (sessionType == u"wayland")
        return true;
    if (sessionType == u"x11")
        return false;
    return waylandDisplay;
}

BackendChoice chooseBackends(const SessionFacts& facts)
{
    BackendChoice choice;
    if (!facts.isWayland()) {
        if (facts.x11Display) {
            choice.shortcut = ShortcutWay::x11;
            choice.typing = TypingWay::x11;
            choice.realFnFromKernel = facts.realFnKey;
        } else {
            choice.shortcutAdvice = WaylandAdvice::noSession.toString();
            choice.typingAdvice = choice.shortcutAdvice;
        }
        return choice;
    }

    // The kernel's keyboards give the stored shortcut exactly, the real Fn key included, where the
    // user may read them; the portal needs no group membership but binds what the desktop allows.
    if (facts.inputDevicesReadable)
        choice.shortcut = ShortcutWay::evdev;
    else if (facts.globalShortcutsPortal)
        choice.shortcut = ShortcutWay::globalShortcutsPortal;
    // The virtual keyboard types any character at once; the portal asks the user first.
    if (facts.waylandGlobals.contains(QStringLiteral("zwp_virtual_keyboard_manager_v1")))
        choice.typing = TypingWay::virtualKeyboard;
    else if (facts.remoteDesktopPortal)
        choice.typing = TypingWay::remoteDesktopPortal;
    choice.clipboardKeeper = facts.desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);

    choice.shortcutAdvice = WaylandAdvice::bindCommands(facts.desktops);
    if (!facts.inputDevicesReadable)
        choice.shortcutAdvice += u' ' + WaylandAdvice::inputGroup.toString();
    if (choice.typing == TypingWay::none)
        choice.typingAdvice = WaylandAdvice::noTyping.toString();
    return choice;
}

} // namespace velnora
