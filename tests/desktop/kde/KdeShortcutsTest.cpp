#include "KWinSession.h"

#include "common/PlatformTexts.h"
#include "desktop/HotkeyManager.h"
#include "desktop/portal/GlobalShortcutsBackend.h"
#include "desktop/portal/RemoteDesktopPortal.h"
#include "support/HotkeyCalls.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

const Shortcut controlShiftSpace{49, ModifierBits::control | ModifierBits::shift};
const QList<int> controlShiftSpaceKeys{KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_SPACE};

// Velnora's shortcut bound through KDE Plasma 5.27's own GlobalShortcuts portal, and the user's
// keys pressed in KWin as a keyboard would (through a RemoteDesktop session of the test's own).
class KdeShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KWinSession::isInstalled())
            GTEST_SKIP() << session.error().toStdString();
        ASSERT_EQ(session.error(), QString());
    }

    // The user presses the keys in order, or lets go of them in reverse.
    void press(const QList<int>& keys, bool down)
    {
        ASSERT_TRUE(fingers.ensureSession());
        for (qsizetype i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(fingers.keycode(keys[down ? i : keys.size() - 1 - i], down));
    }
    // The press or release, once the desktop has reported it.
    void trigger(bool down)
    {
        press(controlShiftSpaceKeys, down);
        ASSERT_TRUE(waitUntil([&] { return backend.isKeyDown(controlShiftSpace.keyCode) == down; }))
            << session.log().toStdString();
    }

    KWinSession session;
    GlobalShortcutsBackend backend{session.bus()};
    RemoteDesktopPortal fingers{session.bus()};
};

TEST_F(KdeShortcutsTest, TheShortcutIsBoundWhenTheSessionIsMadeAndItsTriggerShown)
{
    LogCapture log;
    QStringList changes;
    backend.onDesktopTriggerChanged = [&] { changes << backend.desktopTrigger().value_or(QStringLiteral("none")); };
    backend.watch(controlShiftSpace);
    ASSERT_TRUE(backend.createTap([](const KeyboardBackend::Event&) { return KeyboardBackend::Disposition::Pass; }));
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    EXPECT_EQ(backend.desktopTrigger(), QStringLiteral("Ctrl+Shift+Space"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("Ctrl+Shift+Space")});
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The desktop bound the shortcut: Ctrl+Shift+Space")))
        << log.texts().join(u'\n').toStdString();
    // KDE's BindShortcuts would open System Settings at every start.
    EXPECT_TRUE(session.kdePortalLog().contains(QStringLiteral("CreateSession called")));
    EXPECT_FALSE(session.kdePortalLog().contains(QStringLiteral("BindShortcuts called")));
}

// fn has no name a desktop binds: the desktop registers the shortcut without a key, and the user
// is told where to pick one, never that a blank trigger was bound.
TEST_F(KdeShortcutsTest, TheFnKeyIsRegisteredWithoutAKeyAndTheUserToldWhereToPickOne)
{
    LogCapture log;
    backend.watch(Shortcut{});
    ASSERT_TRUE(backend.createTap([](const KeyboardBackend::Event&) { return KeyboardBackend::Disposition::Pass; }));
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); })) << log.texts().join(u'\n').toStdString();
    EXPECT_EQ(backend.desktopTrigger(), QString());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The desktop bound the shortcut to no key yet: ")
                                     + PlatformTexts::pickShortcutKey.toString()))
        << log.texts().join(u'\n').toStdString();
    EXPECT_FALSE(log.texts().contains(QStringLiteral("The desktop bound the shortcut: ")));
    // Where KDE opens its settings for the user to pick the key.
    EXPECT_TRUE(session.kdePortalLog().contains(QStringLiteral("BindShortcuts called")));
}

// The desktop's press and release through the hotkey monitor, in virtual time.
class KdeHotkeyTest : public KdeShortcutsTest {
protected:
    void start(ActivationMode mode)
    {
        recordHotkeyCalls(monitor, clock, calls);
        monitor.setShortcut(controlShiftSpace);
        monitor.setMode(mode);
        monitor.start();
        ASSERT_TRUE(monitor.isRunning());
        ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    }

    ManualClock clock;
    HotkeyManager monitor{backend, clock};
    QStringList calls;
};

TEST_F(KdeHotkeyTest, HoldingPastTheDelayTakesAndAShortTapDoesNothing)
{
    start(ActivationMode::hold);
    trigger(true);
    clock.advance(300ms);
    trigger(false);
    clock.advance(1s);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();

    const qint64 held = clock.elapsed().count();
    trigger(true);
    clock.advance(400ms);
    EXPECT_TRUE(calls.isEmpty());
    clock.advance(200ms);
    // Held past KDE's auto-repeat delay: its repeated activations are the same hold.
    waitRealTime(1s);
    trigger(false);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@%1").arg(held + 500), QStringLiteral("release@%1").arg(held + 600)}));
}

TEST_F(KdeHotkeyTest, ToggleModeTogglesOnEachPress)
{
    start(ActivationMode::toggle);
    trigger(true);
    trigger(false);
    clock.advance(3s);
    trigger(true);
    trigger(false);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("toggle@0"), QStringLiteral("toggle@3000")}));
}

} // namespace
} // namespace velnora::test
