#pragma once

#include <QtGlobal>

#include <optional>

// Stored key codes (the preference contract) against X11 keycodes (evdev code + 8).
namespace velnora::X11KeyCodes {

// Right Ctrl plays the fn role on X11: the server never sees the real Fn key.
constexpr int fnRoleKeycode = 97 + 8;

std::optional<int> toX11(qint64 storedKeyCode);
std::optional<qint64> fromX11(int keycode);

} // namespace velnora::X11KeyCodes
