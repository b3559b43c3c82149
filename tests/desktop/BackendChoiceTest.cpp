#include "desktop/BackendChoice.h"
#include "desktop/WaylandAdvice.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

TEST(BackendChoiceTest, EnvironmentGivesTheSessionPartOfTheFacts)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("Wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
    const SessionFacts facts = SessionFacts::fromEnvironment(environment);
    EXPECT_EQ(facts.sessionType, QStringLiteral("wayland"));
    EXPECT_TRUE(facts.waylandDisplay);
    EXPECT_FALSE(facts.x11Display);
    EXPECT_EQ(facts.desktops, QStringList({QStringLiteral("ubuntu"), QStringLiteral("GNOME")}));
}

TEST(BackendChoiceTest, EachKindOfSessionGetsItsBestWays)
{
    const QStringList wlroots{QStringLiteral("wl_seat"), QStringLiteral("zwp_virtual_keyboard_manager_v1")};
    const QStringList mutter{QStringLiteral("wl_seat"), QStringLiteral("zwp_text_input_manager_v3")};
    const QString bind = WaylandAdvice::bindCommands.toString();
    const QString noTyping = WaylandAdvice::noTyping.toString();
    struct Row {
        const char* session;
        QString type;
        bool wayland, x11;
        QStringList globals;
        bool globalShortcuts, remoteDesktop, inputReadable;
        ShortcutWay shortcut;
        TypingWay typing;
        QString shortcutAdvice, typingAdvice;
    };
    const Row rows[] = {
        {"X11", QStringLiteral("x11"), false, true, {}, false, false, false, ShortcutWay::x11, TypingWay::x11, {}, {}},
        {"X11, type unset", {}, false, true, {}, false, false, true, ShortcutWay::x11, TypingWay::x11, {}, {}},
        // XWayland's DISPLAY does not make a Wayland session an X11 one.
        {"GNOME 43", QStringLiteral("wayland"), true, true, mutter, false, true, false, ShortcutWay::none,
         TypingWay::remoteDesktopPortal, bind, {}},
        {"GNOME 43, input group", QStringLiteral("wayland"), true, true, mutter, false, true, true, ShortcutWay::evdev,
         TypingWay::remoteDesktopPortal, {}, {}},
        {"GNOME 48", QStringLiteral("wayland"), true, true, mutter, true, true, true,
         ShortcutWay::globalShortcutsPortal, TypingWay::remoteDesktopPortal, {}, {}},
        {"KDE Plasma", QStringLiteral("wayland"), true, true, {QStringLiteral("wl_seat")}, true, true, false,
         ShortcutWay::globalShortcutsPortal, TypingWay::remoteDesktopPortal, {}, {}},
        {"sway", QStringLiteral("wayland"), true, false, wlroots, false, false, false, ShortcutWay::none,
         TypingWay::virtualKeyboard, bind, {}},
        {"sway, type unset", {}, true, false, wlroots, false, false, true, ShortcutWay::evdev, TypingWay::virtualKeyboard,
         {}, {}},
        {"Hyprland", QStringLiteral("wayland"), true, true, wlroots, true, false, false,
         ShortcutWay::globalShortcutsPortal, TypingWay::virtualKeyboard, {}, {}},
        {"Wayland, nothing usable", QStringLiteral("wayland"), true, true, {QStringLiteral("wl_seat")}, false, false,
         false, ShortcutWay::none, TypingWay::none, bind, noTyping},
        {"no session", QStringLiteral("tty"), false, false, {}, false, false, true, ShortcutWay::none, TypingWay::none,
         WaylandAdvice::noSession.toString(), WaylandAdvice::noSession.toString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.session);
        SessionFacts facts;
        facts.sessionType = row.type;
        facts.waylandDisplay = row.wayland;
        facts.x11Display = row.x11;
        facts.waylandGlobals = row.globals;
        facts.globalShortcutsPortal = row.globalShortcuts;
        facts.remoteDesktopPortal = row.remoteDesktop;
        facts.inputDevicesReadable = row.inputReadable;
        const BackendChoice choice = chooseBackends(facts);
        EXPECT_EQ(choice.shortcut, row.shortcut);
        EXPECT_EQ(choice.typing, row.typing);
        EXPECT_EQ(choice.shortcutAdvice, row.shortcutAdvice);
        EXPECT_EQ(choice.typingAdvice, row.typingAdvice);
    }
}

} // namespace
} // namespace velnora::test
