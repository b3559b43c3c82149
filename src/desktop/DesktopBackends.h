#pragma once

#include "desktop/BackendChoice.h"
#include "desktop/DisplayWatch.h"
#include "desktop/FocusedWindow.h"
#include "desktop/KeyboardBackend.h"
#include "desktop/Shortcut.h"
#include "desktop/TextSink.h"

#include <QString>

#include <memory>

namespace velnora {

class X11TypingTracker;

// The keyboard way in and typing way out the session offers, built once at start-up, with what
// the service needs of the session beside them.
struct DesktopBackends {
    // Null where the service started without a display to end with.
    std::unique_ptr<DisplayWatch> display;
    std::shared_ptr<X11TypingTracker> typing;
    std::unique_ptr<KeyboardBackend> keyboard;
    std::unique_ptr<TextSink> sink;
    // The layout that names the shortcut's keys.
    std::unique_ptr<KeyboardLayout> layout;
    // The desktop's focus as the X display (or XWayland) shows it.
    std::unique_ptr<FocusedWindow> focus;
    // What the user can do about the ways that are missing; empty when both work. The shortcut's
    // part of it alone, for the status.
    QString advice;
    QString shortcutAdvice;
    // Whether the session's dialogs that grant the keyboard and typing can be shown again (the
    // portals'); X11 has nothing to grant.
    bool canRequestAccess = false;

    // The ways `choice` names; one the session does not offer gets the Null backend with the
    // choice's advice.
    static DesktopBackends open(const BackendChoice& choice);

    // Shortcuts name their keys by this layout and this keyboard's fn key from now on.
    void nameShortcutKeys() const;
};

} // namespace velnora
