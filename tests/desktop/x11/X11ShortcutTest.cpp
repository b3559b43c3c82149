/*
 * Drives the real X11KeyboardBackend through HotkeyManager on the shared Xvfb. XTest presses come
 * from a separate connection (Fingers), and the TestWindow client acts as the focused application.
 * The tests check that a grabbed shortcut is consumed while other keys pass through. Each test
 * starts the monitor with a shortcut and a mode, presses keys, then calls settle so the window has
 * received everything before the counters and the window's key log are checked. Cases cover lock
 * keys, extra modifiers, a grab held by another client, a killed connection, Alt moved to another
 * modifier, the hold delay and single-key shortcuts.
 */
#include "X11Fixture.h"

#include "support/LogCapture.h"
#include "common/Clock.h"
#include "desktop/HotkeyManager.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11TypingTracker.h"

#include <QTest>

#include <algorithm>

#include <X11/Xlib.h>

namespace velnora::test {
namespace {

using EventType = KeyboardBackend::EventType;

// Code 49 with control and option is what the backend reports for Ctrl+Alt+Space pressed as X
// keycodes 37, 64 and 65; the broken-connection test checks exactly that event.
const Shortcut controlOptionSpace{49, ModifierBits::control | ModifierBits::option};

// A monitor on the real backend, counting its four calls.
class X11ShortcutTest : public X11Test {
protected:
    void startMonitor(const Shortcut& shortcut, ActivationMode mode)
    {
        // The counters are fields; each test resets the ones it checks before each scenario.
        m_manager.onPress = [this] { ++presses; };
        m_manager.onRelease = [this] { ++releases; };
        m_manager.onCancel = [this] { ++cancels; };
        m_manager.onToggle = [this] { ++toggles; };
        m_manager.setShortcut(shortcut);
        m_manager.setMode(mode);
        m_manager.start();
    }

    // A marker key tapped after a scenario: once the window has it, it has everything before.
    void settle(Fingers& fingers)
    {
        // Only x releases after `before` count, so a marker from an earlier scenario cannot settle
        // this one. The window receives events in order, so seeing this release means everything
        // before it has arrived.
        const qsizetype before = m_window.keys().size();
        fingers.tap(Keys::x);
        ASSERT_TRUE(waitUntil([&] {
            for (qsizetype i = before; i < m_window.keys().size(); ++i)
                if (!m_window.keys()[i].press && m_window.keys()[i].keycode == Keys::x)
                    return true;
            return false;
        }));
    }

    int presses = 0, releases = 0, cancels = 0, toggles = 0;
    // The members construct in order: tracker, backend, then manager. The manager holds the
    // backend, and the backend holds the tracker.
    std::shared_ptr<X11TypingTracker> m_tracker = std::make_shared<X11TypingTracker>();
    X11KeyboardBackend m_backend{m_tracker};
    HotkeyManager m_manager{m_backend, Clock::system()};
};

TEST_F(X11ShortcutTest, TheGrabbedShortcutNeverReachesTheWindowWhateverTheLocks)
{
    // In toggle mode, one full press and release of the combination should give exactly one
    // toggle.
    startMonitor(controlOptionSpace, ActivationMode::toggle);
    ASSERT_TRUE(m_manager.isRunning());
    Fingers fingers(m_displayName);
    struct Locks {
        const char* name;
        QList<int> lockKeys;
    };
    const QList<Locks> table{{"no lock", {}},
                             {"Caps Lock", {Keys::capsLock}},
                             {"Num Lock", {Keys::numLock}},
                             {"Caps Lock and Num Lock", {Keys::capsLock, Keys::numLock}}};
    for (const Locks& row : table) {
        SCOPED_TRACE(row.name);
        m_window.clear();
        toggles = 0;
        // A tap turns each lock on. The matching taps at the end of the row turn it off again, so
        // the next row starts with no locks.
        for (int key : row.lockKeys)
            fingers.tap(key);
        fingers.hold({Keys::leftCtrl, Keys::leftAlt});
        fingers.press(Keys::space);
        // A second press while Space is already down must not count as a second toggle.
        fingers.press(Keys::space); // a press of a key already down: an auto-repeat
        fingers.release(Keys::space);
        fingers.releaseAll({Keys::leftCtrl, Keys::leftAlt});
        settle(fingers);
        EXPECT_EQ(toggles, 1);
        // Ctrl and Alt themselves reach the window; only Space is held back.
        EXPECT_TRUE(m_window.sawPress(Keys::leftCtrl));
        EXPECT_FALSE(m_window.sawPress(Keys::space));
        // Checks every logged event, so neither a press nor a release of Space may leak.
        for (const auto& key : m_window.keys())
            EXPECT_NE(key.keycode, Keys::space) << "the window saw a " << (key.press ? "press" : "release");
        for (int key : row.lockKeys)
            fingers.tap(key);
    }
}

TEST_F(X11ShortcutTest, AKeyDownWithAnExtraModifierDoesNotMatchAndReachesTheWindow)
{
    startMonitor(controlOptionSpace, ActivationMode::toggle);
    ASSERT_TRUE(m_manager.isRunning());
    Fingers fingers(m_displayName);
    // Shift makes the held modifiers Ctrl+Alt+Shift, which is not the shortcut, so Space must
    // reach the window and toggle nothing.
    fingers.hold({Keys::leftCtrl, Keys::leftAlt, Keys::leftShift});
    fingers.tap(Keys::space);
    fingers.releaseAll({Keys::leftCtrl, Keys::leftAlt, Keys::leftShift});
    settle(fingers);
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(m_window.sawPress(Keys::space));
}

TEST_F(X11ShortcutTest, ACombinationOwnedByAnotherClientLeavesTheMonitorOffUntilItIsFree)
{
    LogCapture log;
    Fingers other(m_displayName);
    Display* display = other.display();
    // Another client grabs Ctrl+Alt+Space on the root (Mod1 is Alt in the default mapping) before
    // the monitor starts. The backend's own grab then fails, and this must be logged exactly once.
    XGrabKey(display, Keys::space, ControlMask | Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);

    startMonitor(controlOptionSpace, ActivationMode::toggle);
    EXPECT_FALSE(m_manager.isRunning());
    EXPECT_TRUE(log.texts().filter(QStringLiteral("another application has already grabbed it")).size() == 1)
        << log.texts().join(u'\n').toStdString();

    // Running on another key, then switching to the taken one: not enabled until it is released.
    startMonitor(Shortcut{96, 0}, ActivationMode::toggle);
    ASSERT_TRUE(m_manager.isRunning());
    m_manager.setShortcut(controlOptionSpace);
    EXPECT_FALSE(m_backend.isEnabled());
    // AnyModifier drops the other client's grab of Space with every modifier set. XSync makes sure
    // the server has done so before enable() tries again.
    XUngrabKey(display, Keys::space, AnyModifier, DefaultRootWindow(display));
    XSync(display, False);
    m_backend.enable();
    EXPECT_TRUE(m_backend.isEnabled());
}

TEST_F(X11ShortcutTest, ABrokenConnectionIsReportedAndReopened)
{
    QList<KeyboardBackend::Event> events;
    // Uses the backend directly, without the manager. The tap lets every event through and records
    // it.
    m_backend.watch(controlOptionSpace);
    ASSERT_TRUE(m_backend.createTap([&](const KeyboardBackend::Event& event) {
        events.append(event);
        return KeyboardBackend::Disposition::Pass;
    }));
    ASSERT_TRUE(m_backend.isEnabled());
    Fingers fingers(m_displayName);
    // Killing the backend's connection resource closes its connection on the server side. The
    // backend must then report SourceDisabled as its last event and turn itself off.
    XKillClient(fingers.display(), m_backend.connectionResource());
    XSync(fingers.display(), False);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty() && events.last().type == EventType::SourceDisabled; }));
    EXPECT_FALSE(m_backend.isEnabled());

    // enable() must open a new connection and grab again. Space not reaching the window shows that
    // the grab is back.
    m_backend.enable();
    ASSERT_TRUE(m_backend.isEnabled());
    events.clear();
    fingers.hold({Keys::leftCtrl, Keys::leftAlt});
    fingers.tap(Keys::space);
    fingers.releaseAll({Keys::leftCtrl, Keys::leftAlt});
    settle(fingers);
    EXPECT_FALSE(m_window.sawPress(Keys::space)) << "the grab was not taken again";
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const KeyboardBackend::Event& event) {
        return event.type == EventType::KeyDown && event.keyCode == 49
            && event.flags == (ModifierBits::control | ModifierBits::option);
    }));
}

TEST_F(X11ShortcutTest, OptionFollowsTheModifierThatCarriesAlt)
{
    Fingers fingers(m_displayName);
    Display* display = fingers.display();
    // Two separate copies are fetched: one to modify, and the original to put back at the end.
    XModifierKeymap* original = XGetModifierMapping(display);
    // Alt moves from Mod1 to Mod3 on this server.
    XModifierKeymap* moved = XGetModifierMapping(display);
    // The map holds max_keypermod keycodes per modifier row. Swapping the Mod1 and Mod3 rows moves
    // Alt to Mod3.
    for (int i = 0; i < moved->max_keypermod; ++i) {
        std::swap(moved->modifiermap[Mod1MapIndex * moved->max_keypermod + i],
                  moved->modifiermap[Mod3MapIndex * moved->max_keypermod + i]);
    }
    // XSetModifierMapping answers MappingBusy while a key in the affected modifiers is down, so it
    // is retried every 20 ms.
    while (XSetModifierMapping(display, moved) == MappingBusy)
        QTest::qWait(20);
    XFreeModifiermap(moved);

    startMonitor(controlOptionSpace, ActivationMode::toggle);
    ASSERT_TRUE(m_manager.isRunning());
    fingers.press(Keys::leftAlt);
    // 58 is the backend's code for left Alt. It must read as option even though Alt now sits on
    // Mod3.
    EXPECT_TRUE(m_backend.isKeyDown(58));
    EXPECT_EQ(m_backend.currentFlags(), ModifierBits::option);
    fingers.press(Keys::leftCtrl);
    fingers.tap(Keys::space);
    fingers.releaseAll({Keys::leftCtrl, Keys::leftAlt});
    settle(fingers);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(m_window.sawPress(Keys::space));
    EXPECT_FALSE(m_backend.isKeyDown(58));
    EXPECT_EQ(m_backend.currentFlags(), 0u);

    // The default mapping is restored so later tests on the shared server find Alt on Mod1 again.
    while (XSetModifierMapping(display, original) == MappingBusy)
        QTest::qWait(20);
    XFreeModifiermap(original);
}

TEST_F(X11ShortcutTest, HoldModeStartsATakeOnlyAfterTheDelay)
{
    startMonitor(controlOptionSpace, ActivationMode::hold);
    ASSERT_TRUE(m_manager.isRunning());
    Fingers fingers(m_displayName);
    struct Hold {
        int milliseconds;
        int takes;
    };
    // A 300 ms hold must start no take and a 2000 ms hold exactly one, so the delay lies between
    // the two.
    for (const Hold& row : {Hold{300, 0}, Hold{2000, 1}}) {
        SCOPED_TRACE(row.milliseconds);
        // A hold that is too short must not count as a cancelled take either, so cancels stays 0
        // in both rows.
        presses = releases = cancels = 0;
        fingers.hold({Keys::leftCtrl, Keys::leftAlt, Keys::space});
        QTest::qWait(row.milliseconds);
        fingers.releaseAll({Keys::leftCtrl, Keys::leftAlt, Keys::space});
        settle(fingers);
        EXPECT_EQ(presses, row.takes);
        EXPECT_EQ(releases, row.takes);
        EXPECT_EQ(cancels, 0);
    }
    // Space reaches the window in neither row, whether or not a take started.
    EXPECT_FALSE(m_window.sawPress(Keys::space));
}

// Right Ctrl plays fn; Right Alt and Right Super can be the shortcut alone the same way.
TEST_F(X11ShortcutTest, AKeyHeldAloneDictatesPassesThroughAndAnotherKeyCancels)
{
    struct Case {
        const char* name;
        Shortcut shortcut;
        int keycode;
        // The X state bit the window must see on the C press, showing the shortcut key still acted
        // as its modifier.
        unsigned mask; // what the window sees held with C
    };
    const Case cases[] = {{"Right Ctrl as fn", Shortcut{}, Keys::rightCtrl, ControlMask},
                          {"Right Alt", Shortcut{61, 0}, Keys::rightAlt, Mod1Mask},
                          {"Right Super", Shortcut{54, 0}, Keys::rightSuper, Mod4Mask}};
    Fingers fingers(m_displayName);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        presses = releases = cancels = 0;
        m_window.clear();
        // Each row restarts the monitor with its own shortcut in hold mode.
        startMonitor(row.shortcut, ActivationMode::hold);
        ASSERT_TRUE(m_manager.isRunning());

        fingers.press(row.keycode);
        // In hold mode the press fires after the delay, so the test waits up to 2 s for it.
        ASSERT_TRUE(waitUntil([&] { return presses == 1; }, std::chrono::milliseconds(2000)));
        EXPECT_TRUE(m_backend.isKeyDown(row.shortcut.keyCode));
        fingers.release(row.keycode);
        settle(fingers);
        EXPECT_EQ(releases, 1);
        // A lone key used as the shortcut is not consumed: the window sees it as well.
        EXPECT_TRUE(m_window.sawPress(row.keycode));

        // The key's own combinations still work (Right Ctrl+C copies), and cancel the take.
        m_window.clear();
        fingers.press(row.keycode);
        // presses is not reset between the two halves, so this second take makes it 2.
        ASSERT_TRUE(waitUntil([&] { return presses == 2; }, std::chrono::milliseconds(2000)));
        fingers.tap(Keys::c);
        fingers.release(row.keycode);
        settle(fingers);
        // The take is cancelled by the C press, so releases stays at the 1 from the first half.
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(releases, 1);
        const auto pressC = std::find_if(m_window.keys().begin(), m_window.keys().end(),
                                         [](const TestWindow::Key& key) { return key.press && key.keycode == Keys::c; });
        ASSERT_NE(pressC, m_window.keys().end());
        // The window got C with the row's modifier bit set, so a combination such as Right Ctrl+C
        // still works.
        EXPECT_TRUE(pressC->state & row.mask);
    }
}

} // namespace
} // namespace velnora::test
