#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velnora {

// What the desktop session offers Velnora's keyboard: read once at start-up.
struct SessionFacts {
    QString sessionType;         // XDG_SESSION_TYPE, lower case
    bool waylandDisplay = false; // WAYLAND_DISPLAY is set
    bool x11Display = false;     // DISPLAY is set
    QStringList desktops;        // XDG_CURRENT_DESKTOP, split at ':'
    QStringList waylandGlobals;  // interface names the compositor advertises
    bool globalShortcutsPortal = false;
    bool remoteDesktopPortal = false;
    bool inputDevicesReadable = false; // a keyboard under /dev/input may be read
    bool realFnKey = false;            // and one of the readable keyboards reports the Fn key

    // The environment's part of the facts; the rest is probed.
    static SessionFacts fromEnvironment(const QProcessEnvironment& environment);
    bool isWayland() const;
};

// How the shortcut reaches Velnora.
enum class ShortcutWay { x11, globalShortcutsPortal, evdev, none };
// How Velnora types.
enum class TypingWay { x11, virtualKeyboard, remoteDesktopPortal, none };

struct BackendChoice {
    ShortcutWay shortcut = ShortcutWay::none;
    TypingWay typing = TypingWay::none;
    // What the user can do where the chosen way is missing or cannot be used: how to bind the
    // commands on this desktop (set unless the shortcut way is X11), and where typing goes
    // (set where there is no way to type).
    QString shortcutAdvice;
    QString typingAdvice;
    // On X11, the fn shortcut is read from the kernel's keyboards, which see the real Fn key.
    bool realFnFromKernel = false;
    // The compositor reads every new clipboard once by itself (GNOME's mutter keeps a copy, so a
    // clipboard outlives its owner): typing that pastes must not take that read for the paste.
    bool clipboardKeeper = false;
};

BackendChoice chooseBackends(const SessionFacts& facts);

} // namespace velnora
