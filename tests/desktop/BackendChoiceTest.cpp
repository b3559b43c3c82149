/*
 * Checks how the facts about a session pick a shortcut way and a typing way, and which advice goes
 * with them. SessionFacts is either read from an environment or filled in by hand from a table
 * row; chooseBackends turns it into a BackendChoice whose ways and advice strings are compared
 * with the row. WaylandAdvice supplies the expected texts, including binding instructions for each
 * desktop.
 */
#include "desktop/BackendChoice.h"
#include "desktop/WaylandAdvice.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

TEST(BackendChoiceTest, EnvironmentGivesTheSessionPartOfTheFacts)
{
    QProcessEnvironment environment;
    // The type is given as "Wayland" but expected back as "wayland"; no DISPLAY is set, so
    // x11Display comes out false.
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("Wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    // XDG_CURRENT_DESKTOP is split at colons into "ubuntu" and "GNOME".
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
    const SessionFacts facts = SessionFacts::fromEnvironment(environment);
    EXPECT_EQ(facts.sessionType, QStringLiteral("wayland"));
    EXPECT_TRUE(facts.waylandDisplay);
    EXPECT_FALSE(facts.x11Display);
    EXPECT_EQ(facts.desktops, QStringList({QStringLiteral("ubuntu"), QStringLiteral("GNOME")}));
}

TEST(BackendChoiceTest, EachKindOfSessionGetsItsBestWays)
{
    // The wlroots globals offer a virtual keyboard manager and those rows get
    // TypingWay::virtualKeyboard; the mutter globals offer only text input, and those rows type
    // through the remote desktop portal.
    const QStringList wlroots{QStringLiteral("wl_seat"), QStringLiteral("zwp_virtual_keyboard_manager_v1")};
    const QStringList mutter{QStringLiteral("wl_seat"), QStringLiteral("zwp_text_input_manager_v3")};
    const QStringList gnome{QStringLiteral("ubuntu"), QStringLiteral("GNOME")};
    const QString noTyping = WaylandAdvice::noTyping.toString();
    struct Row {
        const char* session;
        QString type;
        bool wayland, x11;
        QStringList desktops, globals;
        bool globalShortcuts, remoteDesktop, inputReadable;
        ShortcutWay shortcut;
        TypingWay typing;
        bool advisesBinding;
        QString typingAdvice;
    };
    // Each row gives the session type, the Wayland and X11 displays, desktops, Wayland globals,
    // the two portals and readable input devices, then the expected ways and advice. In every
    // Wayland row with readable devices the shortcut is evdev, even where the global shortcuts
    // portal exists. An unset type is judged by the displays alone.
    const Row rows[] = {
        {"X11", QStringLiteral("x11"), false, true, gnome, {}, false, false, false, ShortcutWay::x11, TypingWay::x11,
         false, {}},
        {"X11, type unset", {}, false, true, {}, {}, false, false, true, ShortcutWay::x11, TypingWay::x11, false, {}},
        // XWayland's DISPLAY does not make a Wayland session an X11 one.
        {"GNOME 43", QStringLiteral("wayland"), true, true, gnome, mutter, false, true, false, ShortcutWay::none,
         TypingWay::remoteDesktopPortal, true, noTyping},
        {"GNOME 43, input group", QStringLiteral("wayland"), true, true, gnome, mutter, false, true, true,
         ShortcutWay::evdev, TypingWay::remoteDesktopPortal, true, noTyping},
        {"GNOME 48", QStringLiteral("wayland"), true, true, gnome, mutter, true, true, false,
         ShortcutWay::globalShortcutsPortal, TypingWay::remoteDesktopPortal, true, noTyping},
        {"GNOME 48, input group", QStringLiteral("wayland"), true, true, gnome, mutter, true, true, true,
         ShortcutWay::evdev, TypingWay::remoteDesktopPortal, true, noTyping},
        {"KDE Plasma", QStringLiteral("wayland"), true, true, {QStringLiteral("KDE")}, {QStringLiteral("wl_seat")}, true,
         true, false, ShortcutWay::globalShortcutsPortal, TypingWay::remoteDesktopPortal, true, noTyping},
        {"sway", QStringLiteral("wayland"), true, false, {QStringLiteral("sway")}, wlroots, false, false, false,
         ShortcutWay::none, TypingWay::virtualKeyboard, true, {}},
        {"sway, type unset", {}, true, false, {QStringLiteral("sway")}, wlroots, false, false, true, ShortcutWay::evdev,
         TypingWay::virtualKeyboard, true, {}},
        {"Hyprland", QStringLiteral("wayland"), true, true, {QStringLiteral("Hyprland")}, wlroots, true, false, false,
         ShortcutWay::globalShortcutsPortal, TypingWay::virtualKeyboard, true, {}},
        {"Wayland, nothing usable", QStringLiteral("wayland"), true, true, {}, {QStringLiteral("wl_seat")}, false,
         false, false, ShortcutWay::none, TypingWay::none, true, noTyping},
        {"no session", QStringLiteral("tty"), false, false, {}, {}, false, false, true, ShortcutWay::none,
         TypingWay::none, false, WaylandAdvice::noSession.toString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.session);
        SessionFacts facts;
        facts.sessionType = row.type;
        facts.waylandDisplay = row.wayland;
        facts.x11Display = row.x11;
        facts.desktops = row.desktops;
        facts.waylandGlobals = row.globals;
        facts.globalShortcutsPortal = row.globalShortcuts;
        facts.remoteDesktopPortal = row.remoteDesktop;
        facts.inputDevicesReadable = row.inputReadable;
        const BackendChoice choice = chooseBackends(facts);
        EXPECT_EQ(choice.shortcut, row.shortcut);
        EXPECT_EQ(choice.typing, row.typing);
        // How to bind the commands, for when the chosen way cannot be used; X11 and no session
        // advise as they do for typing.
        QString binding = row.advisesBinding ? WaylandAdvice::bindCommands(row.desktops) : row.typingAdvice;
        // Where the keyboards cannot be read, the advice says how to allow it.
        if (row.advisesBinding && !row.inputReadable)
            binding += u' ' + WaylandAdvice::inputGroup.toString();
        EXPECT_EQ(choice.shortcutAdvice.toStdString(), binding.toStdString());
        // noTyping goes with each row that types through the remote desktop portal or has no way
        // on Wayland; the virtual keyboard and X11 rows get none, and tty gets noSession.
        EXPECT_EQ(choice.typingAdvice.toStdString(), row.typingAdvice.toStdString());
    }
}

TEST(BackendChoiceTest, OnX11TheRealFnKeyComesFromTheKernelWhereAKeyboardReportsIt)
{
    struct Row {
        const char* session;
        QString type;
        bool realFnKey;
        bool fromKernel;
        ShortcutWay shortcut;
    };
    const Row rows[] = {
        {"X11 with an Fn key", QStringLiteral("x11"), true, true, ShortcutWay::x11},
        {"X11 without", QStringLiteral("x11"), false, false, ShortcutWay::x11},
        // On Wayland the kernel's keyboards are the whole way in already.
        {"Wayland with an Fn key", QStringLiteral("wayland"), true, false, ShortcutWay::evdev},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.session);
        SessionFacts facts;
        facts.sessionType = row.type;
        // Every row has an X11 display, so only the session type tells Wayland from X11 here.
        facts.x11Display = true;
        facts.waylandDisplay = row.type == u"wayland";
        // All rows can read the input devices, so the outcome turns on the session type and
        // realFnKey alone; on Wayland the shortcut is evdev and realFnFromKernel stays false.
        facts.inputDevicesReadable = true;
        facts.realFnKey = row.realFnKey;
        const BackendChoice choice = chooseBackends(facts);
        EXPECT_EQ(choice.shortcut, row.shortcut);
        EXPECT_EQ(choice.realFnFromKernel, row.fromKernel);
    }
}

TEST(BackendChoiceTest, BindingAdviceNamesTheUsersOwnDesktop)
{
    struct Row {
        QStringList desktops;
        const char* names;
    };
    // Known desktops get concrete instructions: sway and Hyprland a config line, GNOME and KDE a
    // settings path, with lowercase "kde" recognised too. An unknown desktop or an empty list gets
    // the generic wording.
    const Row rows[] = {
        {{QStringLiteral("sway")}, "bindsym --release Mod4+space exec velnora finish"},
        {{QStringLiteral("Hyprland")}, "bindr = SUPER, space, exec, velnora finish"},
        {{QStringLiteral("ubuntu"), QStringLiteral("GNOME")}, "Settings → Keyboard → Custom Shortcuts"},
        {{QStringLiteral("kde")}, "System Settings → Keyboard → Shortcuts"},
        {{QStringLiteral("river")}, "in your desktop's keyboard shortcuts"},
        {{}, "in your desktop's keyboard shortcuts"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktops.join(u':').toStdString());
        // Only a telling fragment is checked, and the full text is printed on failure.
        EXPECT_TRUE(WaylandAdvice::bindCommands(row.desktops).contains(QString::fromUtf8(row.names)))
            << WaylandAdvice::bindCommands(row.desktops).toStdString();
    }
}

} // namespace
} // namespace velnora::test
