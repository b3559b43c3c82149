/*
 * Drives HotkeyManager through a fake keyboard backend and a manually advanced clock, so every
 * timing rule is checked in virtual milliseconds without real waiting. Each test sets a shortcut
 * and mode through startWith, feeds key events into the fake, advances the clock, and then
 * compares the ordered "callback@ms" strings the fixture recorded. The fake's return values show
 * whether an event was swallowed (true) or passed on (false). Its passed, watched, keysDown,
 * liveFlags and enabled fields show what the manager did with the backend. The manager and the
 * recorder share one clock, so timers and timestamps line up exactly.
 */
#include "desktop/HotkeyManager.h"
#include "support/ManualClock.h"
#include "support/fakes/FakeKeyboardBackend.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;

namespace {

constexpr qint64 space = 49;
constexpr qint64 rightArrow = 124;
// Both modifiers are needed together; the tests below show that an extra Shift, or no modifier, is
// a different combination and is passed on.
const quint64 controlOption = ModifierBits::control | ModifierBits::option;

// Callbacks recorded with the virtual time they arrived at.
class HotkeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Builds one callback per name; each appends the name and the clock's elapsed
        // milliseconds, so a press fired 500 ms after a key-down at 2300 is logged as
        // "press@2800".
        const auto record = [this](const char* name) {
            return [this, name] { calls << QStringLiteral("%1@%2").arg(QLatin1String(name)).arg(clock.elapsed().count()); };
        };
        monitor.onPress = record("press");
        monitor.onRelease = record("release");
        monitor.onCancel = record("cancel");
        monitor.onToggle = record("toggle");
    }
    // On failure, ASSERT_TRUE only leaves this helper and the calling test carries on. Shortcut
    // and mode are set before start so the backend watches the intended shortcut from the first
    // event.
    void startWith(const Shortcut& shortcut, ActivationMode mode = ActivationMode::hold)
    {
        monitor.setShortcut(shortcut);
        monitor.setMode(mode);
        monitor.start();
        ASSERT_TRUE(monitor.isRunning());
    }

    test::ManualClock clock;
    test::FakeKeyboardBackend keyboard;
    // Declared after clock and keyboard so both exist before the manager that takes them is built;
    // members are constructed in declaration order.
    HotkeyManager monitor{keyboard, clock};
    QStringList calls;
};

} // namespace

// Start must fail while the backend reports no trust, and again while no tap can be made; once it
// runs it watches the default Shortcut{}, since no shortcut was set.
TEST_F(HotkeyManagerTest, DoesNotRunWithoutTrustOrATap)
{
    keyboard.trusted = false;
    monitor.start();
    EXPECT_FALSE(monitor.isRunning());
    keyboard.trusted = true;
    keyboard.tapCanBeCreated = false;
    monitor.start();
    EXPECT_FALSE(monitor.isRunning());
    keyboard.tapCanBeCreated = true;
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(keyboard.watched.last(), Shortcut{});
}

TEST_F(HotkeyManagerTest, HoldModeStartsAfterHalfASecondAndShortTapsDoNothing)
{
    startWith(Shortcut{space, controlOption});
    // The extra 0x10000 bit, caps lock in the normalized test, does not stop the match. The 300 ms
    // hold ends before the 500 ms delay, so nothing is sent even though both events are swallowed.
    EXPECT_TRUE(keyboard.keyDown(space, controlOption | 0x10000));
    clock.advance(300ms);
    EXPECT_TRUE(keyboard.keyUp(space, controlOption));
    clock.advance(2s);
    EXPECT_TRUE(calls.isEmpty());

    // The second hold starts at 2300: the press fires at 2300 + 500 = 2800, and the key-up at 2300
    // + 2000 = 4300 gives the release.
    keyboard.keyDown(space, controlOption);
    clock.advance(2s);
    keyboard.keyUp(space, controlOption);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@2800"), QStringLiteral("release@4300")}));
    EXPECT_TRUE(keyboard.passed.isEmpty());
}

TEST_F(HotkeyManagerTest, AutoRepeatsAreSwallowedWithoutRestartingTheDelay)
{
    startWith(Shortcut{space, controlOption});
    keyboard.keyDown(space, controlOption);
    // Repeats at 100, 200, 300 and 400 ms are swallowed; if each one restarted the delay, the
    // press would come at 900, not 500.
    for (int i = 0; i < 4; ++i) {
        clock.advance(100ms);
        EXPECT_TRUE(keyboard.keyDown(space, controlOption, true));
    }
    clock.advance(100ms);
    EXPECT_EQ(calls, QStringList{QStringLiteral("press@500")});
    EXPECT_TRUE(keyboard.passed.isEmpty());
}

TEST_F(HotkeyManagerTest, OtherCombinationsPassOn)
{
    startWith(Shortcut{space, controlOption});
    // Each of these differs from the shortcut in modifiers or key, and the stray key-up matches no
    // take, so all four reach the window and nothing fires.
    EXPECT_FALSE(keyboard.keyDown(space, controlOption | ModifierBits::shift));
    EXPECT_FALSE(keyboard.keyDown(space, 0));
    EXPECT_FALSE(keyboard.keyDown(rightArrow, controlOption));
    EXPECT_FALSE(keyboard.keyUp(space, 0));
    clock.advance(1s);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(keyboard.passed.size(), 4);
}

TEST_F(HotkeyManagerTest, ReleasingAModifierFirstCancelsReleasingTheKeyFirstFinishes)
{
    startWith(Shortcut{space, controlOption});
    keyboard.keyDown(space, controlOption);
    clock.advance(1s);
    // Key code 58 going up leaves only Control, so the combination breaks while the take is live:
    // a cancel at 1000, the flags event still passes on, and the later Space key-up is swallowed.
    EXPECT_FALSE(keyboard.flagsChanged(58, ModifierBits::control));
    EXPECT_TRUE(keyboard.keyUp(space, ModifierBits::control));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("cancel@1000")}));

    calls.clear();
    keyboard.keyDown(space, controlOption);
    clock.advance(1s);
    // Here the key goes up before the modifier, so the take ends with a release and the later
    // modifier change sends nothing.
    keyboard.keyUp(space, controlOption);
    keyboard.flagsChanged(58, 0);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@1500"), QStringLiteral("release@2000")}));
}

TEST_F(HotkeyManagerTest, FnHeldThenAnotherKeyCancelsAndEverythingPassesOn)
{
    // Shortcut{} is the fn shortcut; unlike a key combination, its own fn events and any key
    // pressed with it pass on, four events in all.
    startWith(Shortcut{});
    keyboard.fnDown();
    clock.advance(1s);
    EXPECT_FALSE(keyboard.keyDown(rightArrow, ModifierBits::fn));
    EXPECT_FALSE(keyboard.keyUp(rightArrow, ModifierBits::fn));
    keyboard.fnUp();
    clock.advance(1s);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("cancel@1000")}));
    EXPECT_EQ(keyboard.passed.size(), 4);
}

TEST_F(HotkeyManagerTest, FnWithAnotherKeyInsideTheDelayPreventsTheTake)
{
    startWith(Shortcut{});
    keyboard.fnDown();
    clock.advance(200ms);
    // Another key at 200 ms, inside the 500 ms delay, drops the pending press, so holding fn until
    // 2200 sends nothing.
    keyboard.keyDown(rightArrow, ModifierBits::fn);
    clock.advance(2s);
    keyboard.fnUp();
    EXPECT_TRUE(calls.isEmpty());

    // A clean hold from 2200 gives the press at 2700, and the fn-up at 2900 gives the release.
    keyboard.fnDown();
    clock.advance(700ms);
    keyboard.fnUp();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@2700"), QStringLiteral("release@2900")}));
}

TEST_F(HotkeyManagerTest, ARightHandModifierHeldAloneActsAsTheFnKeyDoes)
{
    constexpr qint64 rightAlt = 61;
    constexpr qint64 leftAlt = 58;
    startWith(Shortcut{rightAlt, 0});
    // Held alone: a take, and its own events pass on.
    EXPECT_FALSE(keyboard.flagsChanged(rightAlt, ModifierBits::option, true));
    clock.advance(1s);
    // Right Alt going up at 1000 ends the first take; its own flagsChanged events return false, so
    // they pass on.
    EXPECT_FALSE(keyboard.flagsChanged(rightAlt, 0, false));
    // Left Alt keeps the Alt flag up after Right Alt is let go: the key's own state ends the take.
    keyboard.flagsChanged(leftAlt, ModifierBits::option, true);
    keyboard.flagsChanged(rightAlt, ModifierBits::option, true);
    clock.advance(1s);
    // Left Alt still holds the option flag, yet the release comes at 2000, because Right Alt's own
    // down/up state decides, not the flag.
    keyboard.flagsChanged(rightAlt, ModifierBits::option, false);
    clock.advance(1s);
    keyboard.flagsChanged(leftAlt, 0, false);
    // Another key while it is held cancels the take and reaches the window.
    keyboard.flagsChanged(rightAlt, ModifierBits::option, true);
    clock.advance(1s);
    // Right Alt down at 3000 gives the press at 3500. The arrow at 4000 cancels the take and still
    // passes on, and the later Right Alt up sends nothing more.
    EXPECT_FALSE(keyboard.keyDown(rightArrow, ModifierBits::option));
    keyboard.keyUp(rightArrow, ModifierBits::option);
    keyboard.flagsChanged(rightAlt, 0, false);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("release@1000"), QStringLiteral("press@1500"),
                                  QStringLiteral("release@2000"), QStringLiteral("press@3500"), QStringLiteral("cancel@4000")}));
    EXPECT_TRUE(keyboard.watched.last().isHeldAlone());
    // With a modifier it is no lone key, and Left Alt never is.
    EXPECT_FALSE((Shortcut{rightAlt, ModifierBits::shift}.isHeldAlone()));
    EXPECT_FALSE((Shortcut{leftAlt, 0}.isHeldAlone()));
}

TEST_F(HotkeyManagerTest, ToggleModeSendsToggleOnEveryKeyDownOnly)
{
    startWith(Shortcut{space, controlOption}, ActivationMode::toggle);
    // Toggle fires at once on the first key-down, with no delay. The auto-repeat at 0 and every
    // key-up send nothing, so the second key-down at 2000 gives the second toggle.
    keyboard.keyDown(space, controlOption);
    keyboard.keyDown(space, controlOption, true);
    clock.advance(2s);
    keyboard.keyUp(space, controlOption);
    keyboard.keyDown(space, controlOption);
    keyboard.keyUp(space, controlOption);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("toggle@0"), QStringLiteral("toggle@2000")}));

    calls.clear();
    // With fn in toggle mode, another key pressed while fn is held does not cancel; only the fn
    // key-down is logged.
    monitor.setShortcut(Shortcut{});
    keyboard.fnDown();
    keyboard.keyDown(rightArrow, ModifierBits::fn);
    keyboard.fnUp();
    EXPECT_EQ(calls, QStringList{QStringLiteral("toggle@2000")});
}

TEST_F(HotkeyManagerTest, ChangingTheShortcutWhileHoldingCancelsOnceAndRegrabs)
{
    startWith(Shortcut{space, controlOption});
    keyboard.keyDown(space, controlOption);
    clock.advance(1s);
    // Changing the shortcut mid-take sends one cancel at 1000 and makes the backend watch the new
    // shortcut. The following setMode with the same mode adds no second cancel, and the old key-up
    // now passes on.
    monitor.setShortcut(Shortcut{2, ModifierBits::command});
    monitor.setMode(ActivationMode::hold);
    EXPECT_FALSE(keyboard.keyUp(space, controlOption));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("cancel@1000")}));
    EXPECT_EQ(keyboard.watched.last(), (Shortcut{2, ModifierBits::command}));

    // A reset before the delay sends nothing.
    calls.clear();
    keyboard.keyDown(2, ModifierBits::command);
    // Calling setMode during a new hold's delay resets it, so no press comes even a full second
    // later.
    monitor.setMode(ActivationMode::hold);
    clock.advance(1s);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotkeyManagerTest, LostKeyUpEndsTheTakeOnAHealthCheck)
{
    startWith(Shortcut{space, controlOption});
    keyboard.keyDown(space, controlOption);
    clock.advance(1200ms);
    // The key-up never arrives, but the key is seen up.
    keyboard.keysDown.clear();
    clock.advance(1s);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("release@2000")}));

    // Still physically held: no release however long it lasts.
    calls.clear();
    keyboard.keyDown(space, controlOption);
    // The second hold starts at 2200 and gives the press at 2700; the key stays in keysDown, so
    // ten seconds of checks send no release.
    clock.advance(10s);
    EXPECT_EQ(calls, QStringList{QStringLiteral("press@2700")});
}

TEST_F(HotkeyManagerTest, LostFnUpIsSeenThroughTheLiveFlags)
{
    startWith(Shortcut{});
    keyboard.fnDown();
    clock.advance(3s);
    EXPECT_EQ(calls, QStringList{QStringLiteral("press@500")});
    // With fn gone from the live flags, the next check within the second ends the take with a
    // release at 4000.
    keyboard.liveFlags = 0;
    clock.advance(1s);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("release@4000")}));
}

TEST_F(HotkeyManagerTest, ADisabledSourceIsReenabledAndAMissedKeyUpEndsTheTake)
{
    startWith(Shortcut{space, controlOption});
    keyboard.keyDown(space, controlOption);
    clock.advance(800ms);
    keyboard.enabled = false;
    keyboard.keysDown.clear();
    // The SourceDisabled notice passes on and makes the manager enable the source again. Since the
    // key is no longer down, the take ends at once with a release at 800.
    EXPECT_FALSE(keyboard.send({KeyboardBackend::EventType::SourceDisabled}));
    EXPECT_TRUE(keyboard.enabled);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("release@800")}));

    // Switched off silently: the next health check turns it back on.
    keyboard.enabled = false;
    const int before = keyboard.enableCalls;
    // Nothing notifies the manager this time; a health check within the second finds the source
    // off, enables it again and raises enableCalls.
    clock.advance(1s);
    EXPECT_TRUE(keyboard.enabled);
    EXPECT_GT(keyboard.enableCalls, before);
    EXPECT_TRUE(monitor.isRunning());
}
