#pragma once

#include "desktop/EvdevKeyCodes.h"
#include "desktop/FnRoleKey.h"

#include <optional>

// Stored key codes (the preference contract) against X11 keycodes (evdev code + 8).
namespace velnora::X11KeyCodes {

// Right Ctrl plays the fn role on X11: the server never sees the real Fn key.
constexpr int fnRoleKeycode = FnRoleKeys::rightCtrl.evdevCode + EvdevKeyCodes::xkbOffset;

inline std::optional<int> toX11(qint64 storedKeyCode)
{
    const auto evdev = EvdevKeyCodes::toEvdev(storedKeyCode);
    return evdev ? std::optional<int>(*evdev + EvdevKeyCodes::xkbOffset) : std::nullopt;
}

inline std::optional<qint64> fromX11(int keycode) { return EvdevKeyCodes::fromEvdev(keycode - EvdevKeyCodes::xkbOffset); }

} // namespace velnora::X11KeyCodes
