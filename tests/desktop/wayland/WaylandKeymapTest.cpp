/*
 * Checks keymapFor by compiling the keymap it builds with xkbcommon and reading back the text each
 * listed key types, as a compositor and its clients would. One test runs texts in several scripts,
 * including emoji and a tab, and expects them back unchanged. The other checks that repeated
 * characters reuse a key and that control characters are dropped.
 */
#include "desktop/wayland/WaylandKeymap.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace velnora::test {
namespace {

// What a compositor and its clients make of the keymap: the text each key types.
QString typedBy(const ChunkKeymap& keymap)
{
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> compiled(
        xkb_keymap_new_from_string(context.get(), keymap.text.constData(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    // A keymap that does not compile yields a marker string, so the comparison fails with a
    // readable message.
    if (!compiled)
        return QStringLiteral("<keymap does not compile>");
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(compiled.get()), &xkb_state_unref);
    QString text;
    for (const quint32 key : keymap.keys) {
        char utf8[16] = {};
        // Key numbers are offset by 8 to make XKB keycodes; the state is never updated, so each
        // key is read with no modifiers held.
        xkb_state_key_get_utf8(state.get(), key + 8, utf8, sizeof utf8);
        text += QString::fromUtf8(utf8);
    }
    return text;
}

TEST(WaylandKeymapTest, EachCharacterTypesItselfWhateverItsScript)
{
    const QString texts[] = {
        QStringLiteral("Hello, World! ~!@#$%^&*()_+{}|:\"<>?"),
        QStringLiteral("Crème brûlée, naïve"),
        QStringLiteral("می‌خواهم سلام"),
        QStringLiteral("Привет, мир"),
        QStringLiteral("你好世界 こんにちは"),
        QStringLiteral("😀 👍🏽 ☃ €"),
        QStringLiteral("tab\there"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(typedBy(keymapFor(text)).toStdString(), text.toStdString());
    }
}

// Line feed types Return (whose character is a carriage return); other controls type nothing.
TEST(WaylandKeymapTest, RepeatedCharactersShareAKeyAndControlsTypeNothing)
{
    const ChunkKeymap keymap = keymapFor(u"abba\u0001\nb");
    // Worked example: a gets key 1, b key 2, U+0001 no key, the line feed key 3, and the final b
    // reuses key 2.
    EXPECT_EQ(keymap.keys, QList<quint32>({1, 2, 2, 1, 3, 2}));
    EXPECT_EQ(typedBy(keymap).toStdString(), "abba\rb");
}

} // namespace
} // namespace velnora::test
