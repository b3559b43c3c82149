/*
 * Tests GlobalShortcutsBackend against a PortalDesktop, where the real portal frontend talks to a
 * scripted desktop side. Tests steer that side through control() calls ("Press", "Release",
 * "ChooseTrigger", "BindAtCreation", "AnswerBinds", "CloseSession") and read back record(), the
 * list of what the desktop was asked. Each test builds a fresh desktop and backend as fixture
 * members. tap() watches a shortcut, keeps every event the backend delivers and waits for the
 * bind. trigger() drives the desktop and waits on the backend's state, so event lists are checked
 * only after the D-Bus traffic has arrived. PortalHotkeyTest puts a HotkeyManager on the same
 * backend with a ManualClock, so hold delays are checked in virtual milliseconds.
 */
#include "PortalDesktop.h"

#include "common/PlatformTexts.h"

#include "desktop/HotkeyManager.h"
#include "desktop/portal/GlobalShortcutsBackend.h"
#include "support/HotkeyCalls.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

using EventType = KeyboardBackend::EventType;

const Shortcut controlShiftSpace{49, ModifierBits::control | ModifierBits::shift};
const Shortcut commandF5{96, ModifierBits::command};
// The record line for the first session's bind. The "1" is the session number, which rises with
// each new session, as the "bind 2" lines below show.
const QString firstBind = QStringLiteral("bind 1 dictate 'Hold to dictate' CTRL+SHIFT+space");

class GlobalShortcutsBackendTest : public ::testing::Test {
protected:
    // Every test needs the private bus, the desktop side and the frontend; without them each later
    // wait would only time out.
    void SetUp() override { ASSERT_TRUE(desktop.isReady()); }

    // The backend tapped straight, every event it delivers kept.
    void tap(const Shortcut& shortcut)
    {
        backend.watch(shortcut);
        // Pass lets each event go on after it is kept, so the callback consumes nothing.
        ASSERT_TRUE(backend.createTap([this](const KeyboardBackend::Event& event) {
            events.append(event);
            return KeyboardBackend::Disposition::Pass;
        }));
        // The bind completes over the bus after createTap returns; waiting here keeps tests from
        // reading record() before the desktop has answered.
        ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    }
    // The user presses or lets go of the desktop's trigger; waits until the backend has heard it.
    void trigger(bool down)
    {
        ASSERT_TRUE(desktop.control(down ? QStringLiteral("Press") : QStringLiteral("Release")));
        // pressed() is read from the backend's state rather than from events, so the same wait
        // works for the fn case, where only flags change, and for ordinary keys.
        ASSERT_TRUE(waitUntil([&] { return pressed() == down; }));
    }
    // Counts as down when any modifier flag is set or the watched key is held, so watchedKey must
    // name the expected key before trigger() is used.
    bool pressed() const { return backend.currentFlags() != 0 || backend.isKeyDown(watchedKey); }
    bool hasEvent(EventType type) const
    {
        return std::any_of(events.begin(), events.end(), [type](const auto& event) { return event.type == type; });
    }

    PortalDesktop desktop;
    // Declared after desktop so that desktop.bus() is already connected when the backend is built;
    // members are constructed in declaration order.
    GlobalShortcutsBackend backend{desktop.bus()};
    QList<KeyboardBackend::Event> events;
    // Defaults to the key most tests bind; the fn tests and PortalHotkeyTest::start overwrite it.
    qint64 watchedKey = controlShiftSpace.keyCode;
};

TEST_F(GlobalShortcutsBackendTest, BindsWithThePreferredTriggerAndKeepsTheTriggerTheDesktopChose)
{
    tap(controlShiftSpace);
    EXPECT_EQ(desktop.record(), QStringList{firstBind});
    EXPECT_EQ(backend.triggerDescription(), QStringLiteral("Press CTRL+SHIFT+space"));
    EXPECT_TRUE(backend.isTrusted());
    EXPECT_TRUE(backend.isEnabled());

    // The user picks another trigger in the desktop's settings.
    ASSERT_TRUE(desktop.control(QStringLiteral("ChooseTrigger"), {QStringLiteral("Ctrl+Alt+D")}));
    // Once the desktop reports the change, the description is the desktop's own text, without the
    // "Press " prefix seen after the first bind.
    EXPECT_TRUE(waitUntil([&] { return backend.triggerDescription() == QStringLiteral("Ctrl+Alt+D"); }));
}

TEST_F(GlobalShortcutsBackendTest, TheFnKeyIsBoundWithoutATriggerSoTheDesktopAsksForOne)
{
    watchedKey = Shortcut::fnKeyCode;
    // An empty Shortcut binds with no preferred trigger, so the recorded bind line has no key
    // part.
    tap(Shortcut{});
    EXPECT_EQ(desktop.record(), QStringList{QStringLiteral("bind 1 dictate 'Hold to dictate'")});
    EXPECT_EQ(backend.triggerDescription(), QStringLiteral("Unassigned"));

    // It comes as the fn key does: a change of the modifier flags.
    trigger(true);
    trigger(false);
    // Exactly two events: a FlagsChanged carrying the fn bit on press and one with flags 0 on
    // release, and no KeyDown or KeyUp.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].type, EventType::FlagsChanged);
    EXPECT_EQ(events[0].keyCode, Shortcut::fnKeyCode);
    EXPECT_EQ(events[0].flags, ModifierBits::fn);
    EXPECT_EQ(events[1].type, EventType::FlagsChanged);
    EXPECT_EQ(events[1].flags, 0u);
}

// KDE Plasma 5.27 binds the shortcuts given with the session; its BindShortcuts only opens its
// settings, so it is not called once the desktop bound a key.
TEST_F(GlobalShortcutsBackendTest, ADesktopThatBindsWithTheSessionIsNotAskedAgain)
{
    ASSERT_TRUE(desktop.control(QStringLiteral("BindAtCreation")));
    LogCapture log;
    tap(controlShiftSpace);
    // With BindAtCreation the desktop records only "create"; no "bind" request follows.
    EXPECT_EQ(desktop.record(), QStringList{QStringLiteral("create 1 dictate 'Hold to dictate' CTRL+SHIFT+space")});
    EXPECT_EQ(backend.desktopTrigger(), QStringLiteral("CTRL+SHIFT+space"));
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("The desktop bound the shortcut: CTRL+SHIFT+space")});
    trigger(true);
    trigger(false);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].type, EventType::KeyDown);
    EXPECT_EQ(events[1].type, EventType::KeyUp);
}

// fn: the desktop registers the shortcut without a key and opens its settings for one; however
// that call ends, the shortcut stays registered, and the key the user picks there is shown.
TEST_F(GlobalShortcutsBackendTest, ADesktopThatBindsNoKeyWithTheSessionOpensItsSettingsOnce)
{
    ASSERT_TRUE(desktop.control(QStringLiteral("BindAtCreation")));
    // Answer 2 for the bind request; the desktop then records "settings 1", yet the shortcut stays
    // registered.
    ASSERT_TRUE(desktop.control(QStringLiteral("AnswerBinds"), {2u}));
    LogCapture log;
    watchedKey = Shortcut::fnKeyCode;
    tap(Shortcut{});
    EXPECT_EQ(desktop.record(), (QStringList{QStringLiteral("create 1 dictate 'Hold to dictate'"), QStringLiteral("settings 1")}));
    EXPECT_EQ(backend.desktopTrigger(), QString());
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("The desktop bound the shortcut to no key yet: ") + PlatformTexts::pickShortcutKey.toString()});
    // enable() still leaves the source enabled after that answer, because the shortcut is
    // registered.
    backend.enable();
    EXPECT_TRUE(backend.isEnabled());

    ASSERT_TRUE(desktop.control(QStringLiteral("ChooseTrigger"), {QStringLiteral("Meta+D")}));
    EXPECT_TRUE(waitUntil([&] { return backend.desktopTrigger() == QStringLiteral("Meta+D"); }));
    trigger(true);
    trigger(false);
    // Picking a key and pressing it sends the desktop nothing new: the record still holds only
    // "create" and "settings".
    EXPECT_EQ(desktop.record().size(), 2);
}

TEST_F(GlobalShortcutsBackendTest, ActivatedAndDeactivatedAreTheShortcutsKeyGoingDownAndUp)
{
    tap(controlShiftSpace);
    trigger(true);
    EXPECT_TRUE(backend.isKeyDown(controlShiftSpace.keyCode));
    EXPECT_FALSE(backend.isKeyDown(commandF5.keyCode));
    EXPECT_EQ(backend.currentFlags(), controlShiftSpace.modifiers);
    trigger(false);
    EXPECT_EQ(backend.currentFlags(), 0u);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].type, EventType::KeyDown);
    EXPECT_EQ(events[0].keyCode, controlShiftSpace.keyCode);
    EXPECT_EQ(events[0].flags, controlShiftSpace.modifiers);
    EXPECT_FALSE(events[0].isRepeat);
    EXPECT_EQ(events[1].type, EventType::KeyUp);
    EXPECT_EQ(events[1].keyCode, controlShiftSpace.keyCode);
}

TEST_F(GlobalShortcutsBackendTest, AClosedSessionDisablesTheSourceAndEnableBindsAgain)
{
    tap(controlShiftSpace);
    trigger(true);
    // The session closes while the key is down; the backend must drop the held key rather than
    // leave it stuck.
    ASSERT_TRUE(desktop.control(QStringLiteral("CloseSession")));
    ASSERT_TRUE(waitUntil([&] { return hasEvent(EventType::SourceDisabled); }));
    EXPECT_FALSE(backend.isBound());
    EXPECT_FALSE(backend.isEnabled());
    EXPECT_FALSE(backend.isKeyDown(controlShiftSpace.keyCode));

    // enable() opens a second session, recorded as "bind 2".
    backend.enable();
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    EXPECT_EQ(desktop.record(), (QStringList{firstBind, QStringLiteral("bind 2 dictate 'Hold to dictate' CTRL+SHIFT+space")}));
    // Cleared so that only events from the new session are counted: one KeyDown.
    events.clear();
    trigger(true);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].type, EventType::KeyDown);
}

TEST_F(GlobalShortcutsBackendTest, APortalThatGoesAwayDisablesTheSourceUntilItIsBack)
{
    tap(controlShiftSpace);
    desktop.stopFrontend();
    ASSERT_TRUE(waitUntil([&] { return hasEvent(EventType::SourceDisabled); }));
    EXPECT_FALSE(backend.isBound());

    // Nothing answers: the attempt fails and the source stays off, to be tried again.
    backend.enable();
    ASSERT_TRUE(waitUntil([&] { return !backend.isEnabled(); }));
    // A portal that did not answer is not taken as the user saying no, so trust is kept.
    EXPECT_TRUE(backend.isTrusted());

    ASSERT_TRUE(desktop.startFrontend());
    backend.enable();
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    EXPECT_EQ(desktop.record().last(), QStringLiteral("bind 2 dictate 'Hold to dictate' CTRL+SHIFT+space"));
}

TEST_F(GlobalShortcutsBackendTest, ACancelledDialogIsNotTrustedAndIsAskedAgainForANewShortcut)
{
    // Answer 1 makes the desktop turn the bind down, which the backend takes as not trusted.
    ASSERT_TRUE(desktop.control(QStringLiteral("AnswerBinds"), {1u}));
    backend.watch(controlShiftSpace);
    ASSERT_TRUE(backend.createTap([](const KeyboardBackend::Event&) { return KeyboardBackend::Disposition::Pass; }));
    ASSERT_TRUE(waitUntil([&] { return !backend.isTrusted(); }));
    // Not at every health check: the user said no.
    backend.enable();
    // enable() does not bind again while the backend is untrusted.
    EXPECT_FALSE(backend.isEnabled());
    // The session's close reaches the desktop on its own time.
    EXPECT_TRUE(waitUntil([&] { return desktop.record().size() >= 2; }));
    EXPECT_EQ(desktop.record(), (QStringList{firstBind, QStringLiteral("close 1")}));

    ASSERT_TRUE(desktop.control(QStringLiteral("AnswerBinds"), {0u}));
    // Watching a different shortcut restores trust at once; its bind goes to a second session.
    backend.watch(commandF5);
    EXPECT_TRUE(backend.isTrusted());
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    EXPECT_EQ(desktop.record().last(), QStringLiteral("bind 2 dictate 'Hold to dictate' LOGO+F5"));
}

// "Grant" in the settings: the same shortcut is asked for again.
TEST_F(GlobalShortcutsBackendTest, ARefusedDialogIsAskedAgainWhenTheUserAsksForAccess)
{
    ASSERT_TRUE(desktop.control(QStringLiteral("AnswerBinds"), {1u}));
    backend.watch(controlShiftSpace);
    ASSERT_TRUE(backend.createTap([](const KeyboardBackend::Event&) { return KeyboardBackend::Disposition::Pass; }));
    ASSERT_TRUE(waitUntil([&] { return !backend.isTrusted(); }));

    ASSERT_TRUE(desktop.control(QStringLiteral("AnswerBinds"), {0u}));
    // requestAccess() on the same shortcut sets trust immediately, before the new bind completes.
    backend.requestAccess();
    EXPECT_TRUE(backend.isTrusted());
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    EXPECT_EQ(desktop.record().last(), QStringLiteral("bind 2 dictate 'Hold to dictate' CTRL+SHIFT+space"));
}

// The portal's trigger through the hotkey monitor, in virtual time.
class PortalHotkeyTest : public GlobalShortcutsBackendTest {
protected:
    // watchedKey is set first so that trigger() waits on the right key; calls then collects
    // entries such as "press@500", stamped with the virtual time.
    void start(const Shortcut& shortcut, ActivationMode mode)
    {
        watchedKey = shortcut.keyCode;
        recordHotkeyCalls(monitor, clock, calls);
        monitor.setShortcut(shortcut);
        monitor.setMode(mode);
        monitor.start();
        ASSERT_TRUE(monitor.isRunning());
        ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    }

    ManualClock clock;
    // Declared after clock and, through the base class, after backend, so both exist when the
    // monitor is built.
    HotkeyManager monitor{backend, clock};
    QStringList calls;
};

TEST_F(PortalHotkeyTest, HoldingPastTheDelayTakesAndAShortTapDoesNothing)
{
    // Runs once for a key shortcut and once for the fn case, calling start() again on the same
    // monitor and backend.
    for (const Shortcut& shortcut : {controlShiftSpace, Shortcut{}}) {
        SCOPED_TRACE(shortcut.keyCode);
        calls.clear();
        start(shortcut, ActivationMode::hold);
        trigger(true);
        // 300 ms is shorter than the hold delay, so this tap must produce no call.
        clock.advance(300ms);
        trigger(false);
        clock.advance(1s);
        EXPECT_TRUE(calls.isEmpty());

        // Example: in the first round, held is 300 + 1000 = 1300, so the 600 ms hold expects
        // press@1800 (500 ms in) and release@1900.
        const qint64 held = clock.elapsed().count();
        trigger(true);
        clock.advance(600ms);
        trigger(false);
        EXPECT_EQ(calls, (QStringList{QStringLiteral("press@%1").arg(held + 500), QStringLiteral("release@%1").arg(held + 600)}));
    }
}

TEST_F(PortalHotkeyTest, ToggleModeTogglesOnEachPress)
{
    start(controlShiftSpace, ActivationMode::toggle);
    trigger(true);
    trigger(false);
    clock.advance(3s);
    trigger(true);
    trigger(false);
    // In toggle mode each press toggles at once, at 0 and 3000 ms, with no delay.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("toggle@0"), QStringLiteral("toggle@3000")}));
}

TEST_F(PortalHotkeyTest, ANewShortcutIsBoundInANewSession)
{
    start(controlShiftSpace, ActivationMode::hold);
    watchedKey = commandF5.keyCode;
    monitor.setShortcut(commandF5);
    // Three records are expected: the first bind, "close 1" and "bind 2". The close arrives on its
    // own time, so its position is not checked.
    ASSERT_TRUE(waitUntil([&] { return backend.isBound() && desktop.record().size() == 3; }));
    const QStringList record = desktop.record();
    EXPECT_TRUE(record.contains(QStringLiteral("close 1"))) << record.join(u'\n').toStdString();
    EXPECT_EQ(record.last(), QStringLiteral("bind 2 dictate 'Hold to dictate' LOGO+F5"));
    EXPECT_EQ(backend.triggerDescription(), QStringLiteral("Press LOGO+F5"));

    trigger(true);
    clock.advance(600ms);
    trigger(false);
    // The clock has not moved since start, so the new session's press lands at 500 and its release
    // at 600.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("release@600")}));
}

TEST_F(PortalHotkeyTest, ATakeHeldWhenTheSessionClosesEndsAndTheShortcutIsBoundAgain)
{
    start(controlShiftSpace, ActivationMode::hold);
    trigger(true);
    clock.advance(600ms);
    ASSERT_TRUE(desktop.control(QStringLiteral("CloseSession")));
    // The take ends at the current virtual time, 600 ms, without the user letting go.
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press@500"), QStringLiteral("release@600")}));
    ASSERT_TRUE(waitUntil([&] { return backend.isBound(); }));
    // The monitor binds again by itself: only the first bind and one new one are recorded.
    EXPECT_EQ(desktop.record().size(), 2);
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velnora::test
