/*
 * Builds a snapshot of the server's modifier map: the X mask each keycode sets, which ModN masks
 * carry Alt, Super and Num Lock, which keys modify while held, and a keycode for Shift. read fills
 * the snapshot from the core modifier mapping and the keysyms on levels one and two of group one.
 * storedFlags and xMask translate between X masks and the stored shift, control, option and
 * command bits.
 */
#include "desktop/x11/X11ModifierMap.h"

#include "desktop/Shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velnora {

X11ModifierMap X11ModifierMap::read(Display* display)
{
    X11ModifierMap map;
    XModifierKeymap* modmap = XGetModifierMapping(display);
    // If the mapping cannot be read, the result is an empty map with no masks, which makes xMask
    // refuse any shortcut that uses Alt or Super.
    if (!modmap)
        return map;
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int modifier = 0; modifier < 8; ++modifier) {
        const unsigned mask = 1u << modifier;
        for (int i = 0; i < modmap->max_keypermod; ++i) {
            const int keycode = modmap->modifiermap[modifier * modmap->max_keypermod + i];
            // Unused slots in the modifier map hold 0. Keycodes above 255 do not fit the
            // per-keycode array.
            if (keycode <= 0 || keycode > 255)
                continue;
            map.maskOfKeycode[keycode] |= mask;
            bool isLockKey = false;
            for (int level = 0; level < 2; ++level) {
                const KeySym sym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, level);
                if (sym == XK_Alt_L || sym == XK_Alt_R)
                    map.altMask = map.altMask ? map.altMask : mask;
                else if (sym == XK_Super_L || sym == XK_Super_R)
                    map.superMask = map.superMask ? map.superMask : mask;
                else if (sym == XK_Num_Lock) {
                    map.numLockMask = mask;
                    isLockKey = true;
                } else if (sym == XK_Caps_Lock || sym == XK_Shift_Lock)
                    isLockKey = true;
                else if (sym == XK_Shift_L && mask == ShiftMask && !map.shiftKeycode)
                    map.shiftKeycode = keycode;
            }
            // Lock keys and anything on the Lock modifier are left out. A keycode on several
            // modifiers is listed once.
            if (!isLockKey && mask != LockMask && !map.heldModifierKeycodes.contains(keycode))
                map.heldModifierKeycodes.append(keycode);
        }
    }
    if (!map.shiftKeycode) {
        // Fallback: the first keycode within the server's range whose only modifier is Shift, used
        // when no Shift_L sits on ShiftMask.
        for (int keycode = minKeycode; keycode <= maxKeycode && keycode < 256; ++keycode)
            if (map.maskOfKeycode[keycode] == ShiftMask) {
                map.shiftKeycode = keycode;
                break;
            }
    }
    XFreeModifiermap(modmap);
    return map;
}

quint64 X11ModifierMap::storedFlags(unsigned mask) const
{
    quint64 flags = 0;
    if (mask & ShiftMask)
        flags |= ModifierBits::shift;
    if (mask & ControlMask)
        flags |= ModifierBits::control;
    // Alt and Super have no fixed masks. For example, with Alt on Mod1 (0x08), a mask of 0x0C
    // gives control and option.
    if (altMask && (mask & altMask))
        flags |= ModifierBits::option;
    if (superMask && (mask & superMask))
        flags |= ModifierBits::command;
    return flags;
}

std::optional<unsigned> X11ModifierMap::xMask(quint64 storedModifiers) const
{
    unsigned mask = 0;
    if (storedModifiers & ModifierBits::shift)
        mask |= ShiftMask;
    if (storedModifiers & ModifierBits::control)
        mask |= ControlMask;
    if (storedModifiers & ModifierBits::option) {
        // A shortcut that needs Alt or Super has no X mask when the server has no key carrying
        // that modifier.
        if (!altMask)
            return std::nullopt;
        mask |= altMask;
    }
    if (storedModifiers & ModifierBits::command) {
        if (!superMask)
            return std::nullopt;
        mask |= superMask;
    }
    return mask;
}

} // namespace velnora
