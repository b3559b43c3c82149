#include "desktop/wayland/WaylandKeymap.h"

#include <QHash>

#include <xkbcommon/xkbcommon.h>

namespace velnora {
namespace {

// XKB key codes are evdev codes plus 8; the chunk's keys start at evdev code 1.
constexpr quint32 evdevOffset = 8;

xkb_keysym_t keysymFor(char32_t codePoint)
{
    if (codePoint == U'\n')
        return XKB_KEY_Return;
    if (codePoint == U'\t')
        return XKB_KEY_Tab;
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0))
        return XKB_KEY_NoSymbol;
    return xkb_utf32_to_keysym(codePoint);
}

} // namespace

ChunkKeymap keymapFor(QStringView chunk)
{
    ChunkKeymap keymap;
    QHash<xkb_keysym_t, quint32> keyOf;
    QByteArray symbols;
    for (const char32_t codePoint : chunk.toUcs4()) {
        const xkb_keysym_t keysym = keysymFor(codePoint);
        if (keysym == XKB_KEY_NoSymbol)
            continue;
        auto key = keyOf.constFind(keysym);
        if (key == keyOf.constEnd()) {
            key = keyOf.insert(keysym, quint32(keyOf.size()) + 1);
            char name[64] = {};
            xkb_keysym_get_name(keysym, name, sizeof name);
            symbols += "key <K" + QByteArray::number(*key) + "> { [ " + name + " ] };\n";
        }
        keymap.keys.append(*key);
    }
    QByteArray keycodes;
    for (quint32 key = 1; key <= quint32(keyOf.size()); ++key)
        keycodes += "<K" + QByteArray::number(key) + "> = " + QByteArray::number(key + evdevOffset) + ";\n";
    keymap.text = "xkb_keymap {\n"
                  "xkb_keycodes \"velnora\" { minimum = 8; maximum = 255;\n" + keycodes + "};\n"
                  "xkb_types \"velnora\" { include \"basic\" };\n"
                  "xkb_compatibility \"velnora\" { include \"basic\" };\n"
                  "xkb_symbols \"velnora\" {\n" + symbols + "};\n"
                  "};\n";
    return keymap;
}

} // namespace velnora
