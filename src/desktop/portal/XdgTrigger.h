#pragma once

#include "desktop/Shortcut.h"

#include <QString>

#include <optional>

namespace velnora::XdgTrigger {

// The shortcut in the XDG shortcuts format the portals take as a preferred trigger:
// modifiers then the key's keysym name on a US layout, joined by '+' ("CTRL+SHIFT+space",
// "LOGO+F5"). None for the fn key, which no desktop can bind, or a key with no keysym.
std::optional<QString> fromShortcut(const Shortcut& shortcut);

} // namespace velnora::XdgTrigger
