/*
 * Turns a stored shortcut into the portal's trigger text. The key code is mapped to an evdev code,
 * a US keymap built on each call names the key's unshifted keysym, and the held modifiers go
 * before it in a fixed order. A failure at any step gives none.
 */
#include "desktop/portal/XdgTrigger.h"

#include "desktop/EvdevKeyCodes.h"

#include <QStringList>

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace velnora::XdgTrigger {
namespace {

struct ModifierName {
    quint64 bit;
    const char* name;
};
// The order of this table is the order the modifiers are written in, whatever the order of their
// bits.
constexpr ModifierName modifierNames[] = {
    {ModifierBits::control, "CTRL"},
    {ModifierBits::option, "ALT"},
    {ModifierBits::shift, "SHIFT"},
    {ModifierBits::command, "LOGO"},
};

// The keysym a physical key gives unshifted on a US layout: the format names keys by keysym,
// and the stored key code names a position, as a US keyboard labels it.
std::optional<QString> keysymName(int evdevCode)
{
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    if (!context)
        return std::nullopt;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    const xkb_keysym_t* syms = nullptr;
    // Layout 0 and level 0 give the symbol with no modifier held, so a letter key is named in
    // lower case.
    const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), xkb_keycode_t(evdevCode + EvdevKeyCodes::xkbOffset),
                                                       0, 0, &syms);
    if (count < 1)
        return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(syms[0], name, sizeof name) <= 0)
        return std::nullopt;
    return QString::fromLatin1(name);
}

} // namespace

std::optional<QString> fromShortcut(const Shortcut& shortcut)
{
    // This is checked before any lookup, so a fn shortcut never builds a keymap.
    if (shortcut.isFnKey())
        return std::nullopt;
    const auto evdev = EvdevKeyCodes::toEvdev(shortcut.keyCode);
    const auto key = evdev ? keysymName(*evdev) : std::nullopt;
    if (!key)
        return std::nullopt;
    QStringList parts;
    for (const ModifierName& modifier : modifierNames) {
        if (shortcut.modifiers & modifier.bit)
            parts << QLatin1String(modifier.name);
    }
    parts << *key;
    return parts.join(u'+');
}

} // namespace velnora::XdgTrigger
