/*
 * Checks, row by row, that XdgTrigger::fromShortcut writes modifier names in the fixed order CTRL,
 * ALT, SHIFT, LOGO, whatever bits are set, then the key's name. It also checks that the Fn key and
 * an unknown key code give no trigger at all.
 */
#include "desktop/portal/XdgTrigger.h"

#include <gtest/gtest.h>

namespace velnora {
namespace {

TEST(XdgTrigger, WritesModifiersThenTheKeysymNameAndNothingForTheFnKey)
{
    using namespace ModifierBits;
    struct Row {
        Shortcut shortcut;
        std::optional<QString> trigger;
    };
    const Row rows[] = {
        {{49, control | shift}, QStringLiteral("CTRL+SHIFT+space")},
        {{96, command}, QStringLiteral("LOGO+F5")},
        {{0, option}, QStringLiteral("ALT+a")},
        {{18, control}, QStringLiteral("CTRL+1")},
        {{36, command | shift | option | control}, QStringLiteral("CTRL+ALT+SHIFT+LOGO+Return")},
        {{53, 0}, QStringLiteral("Escape")},
        {{Shortcut::fnKeyCode, 0}, std::nullopt},
        {{999, control}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shortcut.keyCode);
        const auto trigger = XdgTrigger::fromShortcut(row.shortcut);
        // Both sides fall back to "(none)", so a missing trigger matches an expected nullopt and a
        // mismatch prints readably.
        EXPECT_EQ(trigger.value_or(QStringLiteral("(none)")).toStdString(),
                  row.trigger.value_or(QStringLiteral("(none)")).toStdString());
    }
}

} // namespace
} // namespace velnora
