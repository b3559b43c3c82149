#pragma once

#include "common/PlatformTexts.h"
#include "desktop/EvdevKeyCodes.h"

#include <QStringView>

namespace velnora {

// The physical key that plays the fn key's role (key code 63) on a keyboard backend.
struct FnRoleKey {
    int evdevCode;
    QStringView name; // what key code 63 is shown as
    QStringView notice; // shown while the shortcut is the fn key
};

namespace FnRoleKeys {
// A backend that reads the real Fn key.
inline constexpr FnRoleKey fn{EvdevKeyCodes::fn, PlatformTexts::fnKeyName, PlatformTexts::fnNotice};
// X11 never sees Fn (its keycode is above 255), so Right Ctrl stands in.
inline constexpr FnRoleKey rightCtrl{EvdevKeyCodes::rightCtrl, PlatformTexts::rightCtrlKeyName,
                                     PlatformTexts::rightCtrlFnNotice};
} // namespace FnRoleKeys

} // namespace velnora
