#pragma once

#include <QList>

#include <array>
#include <optional>

struct _XDisplay;

namespace velnora {

// The server's modifier map read once: which keycodes carry which modifier, and which
// modifiers carry Alt, Super and Num Lock on this server.
struct X11ModifierMap {
    std::array<unsigned, 256> maskOfKeycode{}; // X modifier mask a keycode sets, 0 if none
    unsigned altMask = 0;
    unsigned superMask = 0;
    unsigned numLockMask = 0;
    QList<int> heldModifierKeycodes; // keys that modify while held (lock keys left out)
    int shiftKeycode = 0;

    static X11ModifierMap read(_XDisplay* display);

    // Stored modifier bits (shift, control, option, command) of an X modifier mask.
    quint64 storedFlags(unsigned mask) const;
    // The X modifier mask of stored modifier bits; nothing when a modifier has no carrier here.
    std::optional<unsigned> xMask(quint64 storedModifiers) const;

    bool isModifierKey(int keycode) const { return keycode > 0 && keycode < 256 && maskOfKeycode[keycode] != 0; }

    friend bool operator==(const X11ModifierMap&, const X11ModifierMap&) = default;
};

} // namespace velnora
