#pragma once

#include <QtGlobal>

#include <optional>

// Stored key codes (the preference contract) against Linux evdev key codes.
namespace velnora::EvdevKeyCodes {

constexpr int rightCtrl = 97; // KEY_RIGHTCTRL
constexpr int fn = 464; // KEY_FN
// XKB keycodes, which X11 and Qt's native scan codes carry, are the evdev code plus this.
constexpr int xkbOffset = 8;

std::optional<int> toEvdev(qint64 storedKeyCode);
std::optional<qint64> fromEvdev(int evdevCode);

} // namespace velnora::EvdevKeyCodes
