/*
 * Answers two questions about the keyboard that XWayland exposes: whether a held modifier key is
 * down, and whether XWayland's keyboard device is enabled. The connection is opened lazily and
 * reopened whenever it is missing or broken. The modifier map is read afresh on each query, and an
 * unknown answer is returned as an empty optional.
 */
#include "desktop/x11/X11KeyboardSeat.h"

#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11ModifierMap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstring>

namespace velnora {
namespace {

// The name XWayland gives the keyboard it makes of the compositor's seat.
constexpr char xwaylandKeyboard[] = "xwayland-keyboard";

} // namespace

X11KeyboardSeat::X11KeyboardSeat(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

X11KeyboardSeat::~X11KeyboardSeat() = default;

X11Display* X11KeyboardSeat::display() const
{
    // A connection that failed to open or broke is retried on every call; a null return means the
    // display is unreachable now.
    if (!m_display || m_display->isBroken())
        m_display = X11Display::open(m_displayName);
    return m_display.get();
}

std::optional<bool> X11KeyboardSeat::modifierHeld() const
{
    X11Display* connection = display();
    if (!connection)
        return std::nullopt;
    Display* x = connection->get();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    // With no focus window, or focus following the pointer, the key state is treated as unknown.
    if (focus == None || focus == PointerRoot)
        return std::nullopt;
    const X11ModifierMap modifiers = X11ModifierMap::read(x);
    char keys[32] = {};
    XQueryKeymap(x, keys);
    // Only keys that modify while held are checked, so a latched Caps Lock or Num Lock does not
    // count as a held modifier.
    for (const int keycode : modifiers.heldModifierKeycodes) {
        if ((keys[keycode / 8] >> (keycode % 8)) & 1)
            return true;
    }
    return false;
}

std::optional<bool> X11KeyboardSeat::hasKeyboard() const
{
    X11Display* connection = display();
    if (!connection || !connection->hasXInput21())
        return std::nullopt;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(connection->get(), XIAllDevices, &count);
    std::optional<bool> present;
    for (int i = 0; i < count; ++i) {
        // The device name is matched as a prefix. Any enabled match gives true; matches that are
        // all disabled give false; no match at all stays unknown.
        if (devices[i].use == XISlaveKeyboard && std::strncmp(devices[i].name, xwaylandKeyboard, sizeof xwaylandKeyboard - 1) == 0)
            present = present.value_or(false) || devices[i].enabled;
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    return present;
}

} // namespace velnora
