#include "desktop/x11/X11DeviceKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>

#include <cstring>

namespace velnora {
namespace {

// Adds the keys of `keycodes` that one device holds down (XI 1 device state) to `held`.
void addHeldKeys(Display* display, int deviceId, const QList<int>& keycodes, QList<int>& held)
{
    XDevice* device = XOpenDevice(display, XID(deviceId));
    if (!device)
        return;
    if (XDeviceState* state = XQueryDeviceState(display, device)) {
        const XInputClass* item = state->data;
        for (int i = 0; i < state->num_classes; ++i) {
            if (item->c_class == KeyClass) {
                const auto* keys = reinterpret_cast<const XKeyState*>(item);
                for (const int keycode : keycodes) {
                    if (keycode >= 0 && keycode < 256 && ((keys->keys[keycode / 8] >> (keycode % 8)) & 1)
                        && !held.contains(keycode))
                        held.append(keycode);
                }
            }
            item = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(item) + item->length);
        }
        XFreeDeviceState(state);
    }
    XCloseDevice(display, device);
}

} // namespace

QList<int> keysHeldByKeyboards(Display* display, const QList<int>& keycodes)
{
    QList<int> held;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XISlaveKeyboard && devices[i].enabled && !std::strstr(devices[i].name, "XTEST"))
            addHeldKeys(display, devices[i].deviceid, keycodes, held);
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    return held;
}

} // namespace velnora
