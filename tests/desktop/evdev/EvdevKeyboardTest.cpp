/*
 * Tests the evdev keyboard backend against a fake /dev/input and sysfs under a temporary folder.
 * Each device gets a capabilities/key file and a FIFO node into which the test writes raw
 * input_event records. capabilityText builds the kernel's hexadecimal key bitmap. EvdevKeyboards
 * decides which nodes count as keyboards and which carry the real Fn key, and the backend turns
 * the events into key-down, key-up, modifier-flag, repeat and disable events for a tap. The
 * backend reads the FIFOs outside the test's control, so tests wait in real time for the seen list
 * to grow, while HotkeyManager's hold delay is driven by a ManualClock.
 */
#include "desktop/EvdevKeyCodes.h"
#include "desktop/HotkeyManager.h"
#include "desktop/evdev/EvdevKeyboardBackend.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace velnora::test {
namespace {

using EventType = KeyboardBackend::EventType;

// The kernel's text for a device reporting these key codes.
QByteArray capabilityText(const std::vector<int>& codes)
{
    // Each code sets bit code % 64 in 64-bit word code / 64; for example, code 65 sets bit 1 of
    // word 1.
    std::map<int, quint64> words;
    for (int code : codes)
        words[code / 64] |= quint64(1) << (code % 64);
    // Words are printed highest first, in hex and separated by spaces, and missing words print as
    // 0: codes {1, 65} give "2 2\n", and no codes give "0\n".
    const int top = words.empty() ? 0 : words.rbegin()->first;
    QByteArrayList text;
    for (int word = top; word >= 0; --word)
        text << QByteArray::number(words.count(word) ? words[word] : 0, 16);
    return text.join(' ') + '\n';
}

// Esc, digits and the first letter rows: what every typing keyboard reports.
std::vector<int> typingKeys()
{
    std::vector<int> all;
    // Every code from Esc through Z, plus the modifiers, Space and F5 that the tests press.
    for (int code = KEY_ESC; code <= KEY_Z; ++code)
        all.push_back(code);
    for (int code : {KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_LEFTALT, KEY_RIGHTALT,
                     KEY_LEFTMETA, KEY_RIGHTMETA, KEY_SPACE, KEY_F5})
        all.push_back(code);
    return all;
}

// A /dev/input and a sysfs of our own: each device node is a FIFO the test writes kernel events into.
class EvdevKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Only dev is made here, since mkfifo needs its folder; the sys folders come from mkpath
        // in addDevice.
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("dev")));
        roots = {root.filePath(QStringLiteral("dev")), root.filePath(QStringLiteral("sys"))};
    }

    void TearDown() override
    {
        // Closes the write ends still open; unplug has already closed and erased its own.
        for (const auto& [name, fd] : writers)
            ::close(fd);
    }

    void addDevice(const QString& name, const QByteArray& capabilities)
    {
        // The backend looks for key capabilities under <sysfs>/<name>/device/capabilities/key.
        const QString folder = roots.sysfs + u'/' + name + QStringLiteral("/device/capabilities");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile key(folder + QStringLiteral("/key"));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(capabilities);
        const QByteArray node = QFile::encodeName(roots.devices + u'/' + name);
        ASSERT_EQ(::mkfifo(node.constData(), 0600), 0);
        // Read and write: the node stays open for the backend whenever it opens it.
        const int fd = ::open(node.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Kept so write can feed the node and unplug can close it.
        writers[name] = fd;
    }

    void addKeyboard(const QString& name, bool withFn = false)
    {
        std::vector<int> keys = typingKeys();
        if (withFn)
            keys.push_back(KEY_FN);
        addDevice(name, capabilityText(keys));
    }

    // Each record is written whole with a single write; a record this small is never interleaved
    // in a FIFO.
    void write(const QString& name, std::initializer_list<input_event> events)
    {
        for (const input_event& event : events)
            ASSERT_EQ(::write(writers.at(name), &event, sizeof event), ssize_t(sizeof event));
    }
    // In evdev, value 1 is press, 0 is release and 2 is autorepeat; the timestamp is left zero.
    static input_event key(int code, int value) { return input_event{{}, EV_KEY, quint16(code), value}; }
    static input_event sync() { return input_event{{}, EV_SYN, SYN_REPORT, 0}; }

    // Unplugs a device: its node goes and its end of the line closes.
    void unplug(const QString& name)
    {
        ::close(writers.at(name));
        writers.erase(name);
        QFile::remove(roots.devices + u'/' + name);
    }

    // Returns whether the tap could be created, and records every event while letting it pass.
    bool tap(EvdevKeyboardBackend& backend)
    {
        return backend.createTap([this](const KeyboardBackend::Event& event) {
            seen.push_back(event);
            return KeyboardBackend::Disposition::Pass;
        });
    }
    bool waitForEvents(size_t count)
    {
        // Events come from the backend's own reading, so this waits up to five real seconds.
        return waitUntil([&] { return seen.size() >= count; }, std::chrono::seconds(5));
    }

    QTemporaryDir root;
    EvdevKeyboards::Roots roots;
    std::map<QString, int> writers;
    std::vector<KeyboardBackend::Event> seen;
};

TEST(EvdevKeyBits, ReadsTheKernelsCapabilityText)
{
    struct Case {
        const char* what;
        QByteArray text;
        bool counts;
        bool fn;
    };
    // A device reporting KEY_FN counts even without the letter rows, while one with only part of
    // the rows and no Fn does not; text that is not hexadecimal, or empty, yields no keys.
    const Case cases[] = {
        // A laptop's built-in keyboard as the kernel lists it.
        {"AT keyboard", "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n", true, false},
        {"mouse", "1f0000 0 0 0 0\n", false, false},
        {"power button", "10000000000000 0\n", false, false},
        {"hotkey device carrying Fn alone", capabilityText({KEY_FN, KEY_BRIGHTNESSUP}), true, true},
        {"keyboard with Fn", capabilityText({KEY_ESC, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
                                            KEY_0, KEY_MINUS, KEY_EQUAL, KEY_BACKSPACE, KEY_TAB, KEY_Q, KEY_W, KEY_E,
                                            KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_LEFTBRACE,
                                            KEY_RIGHTBRACE, KEY_ENTER, KEY_LEFTCTRL, KEY_A, KEY_S, KEY_FN}),
         true, true},
        {"keyboard missing one key of the rows", capabilityText({KEY_ESC, KEY_1, KEY_A, KEY_S}), false, false},
        {"not hexadecimal", "zz 12\n", false, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        const EvdevKeyBits bits = EvdevKeyboards::parseKeyBits(c.text);
        EXPECT_EQ(EvdevKeyboards::counts(bits), c.counts) << c.what;
        EXPECT_EQ(bits[KEY_FN], c.fn) << c.what;
    }
    // The same text without its trailing newline still parses.
    EXPECT_TRUE(EvdevKeyboards::parseKeyBits("402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe")[KEY_SPACE]);
}

TEST_F(EvdevKeyboardTest, FindsTheKeyboardsOnlyAndTheRealFnKey)
{
    addKeyboard(QStringLiteral("event2"));
    addDevice(QStringLiteral("event5"), "1f0000 0 0 0 0\n"); // a mouse
    addDevice(QStringLiteral("event7"), capabilityText({KEY_FN}));
    addKeyboard(QStringLiteral("event9"));
    addKeyboard(QStringLiteral("mouse0")); // not an event node
    // With its key file gone, event2 is skipped; the mouse and mouse0, which is not an event node,
    // are skipped too.
    ASSERT_TRUE(QFile::remove(roots.sysfs + QStringLiteral("/event2/device/capabilities/key")));

    const QList<EvdevKeyboard> found = EvdevKeyboards::find(roots);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].node, roots.devices + QStringLiteral("/event7"));
    EXPECT_TRUE(found[0].hasFn);
    EXPECT_EQ(found[1].node, roots.devices + QStringLiteral("/event9"));
    EXPECT_FALSE(found[1].hasFn);
}

TEST_F(EvdevKeyboardTest, TheFnRoleIsTheRealFnWhereAKeyboardReportsIt)
{
    addKeyboard(QStringLiteral("event0"));
    // With no device reporting KEY_FN, the fn role goes to Right Ctrl.
    EXPECT_EQ(EvdevKeyboardBackend(roots).fnRoleKey().evdevCode, KEY_RIGHTCTRL);
    addDevice(QStringLiteral("event4"), capabilityText({KEY_FN, KEY_BRIGHTNESSDOWN}));
    EvdevKeyboardBackend backend(roots);
    EXPECT_EQ(backend.fnRoleKey().evdevCode, KEY_FN);
    EXPECT_EQ(EvdevKeyboards::find(roots).size(), 2);

    ASSERT_TRUE(tap(backend));
    write(QStringLiteral("event4"), {key(KEY_FN, 1), sync()});
    ASSERT_TRUE(waitForEvents(1));
    // A Fn press is reported as a flags change carrying the fn bit, not as a key down.
    EXPECT_EQ(seen[0].type, EventType::FlagsChanged);
    EXPECT_EQ(seen[0].keyCode, Shortcut::fnKeyCode);
    EXPECT_EQ(seen[0].flags, ModifierBits::fn);
    EXPECT_TRUE(backend.isKeyDown(Shortcut::fnKeyCode));
    // Right Ctrl is only Ctrl here.
    write(QStringLiteral("event0"), {key(KEY_RIGHTCTRL, 1), sync()});
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(seen[1].keyCode, EvdevKeyCodes::fromEvdev(KEY_RIGHTCTRL).value());
    // Right Ctrl adds only the control bit to the fn bit already held.
    EXPECT_EQ(seen[1].flags, ModifierBits::fn | ModifierBits::control);
    write(QStringLiteral("event4"), {key(KEY_FN, 0), sync()});
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(seen[2].flags, ModifierBits::control);
    EXPECT_FALSE(backend.isKeyDown(Shortcut::fnKeyCode));
}

TEST_F(EvdevKeyboardTest, KeysModifiersAndRepeatsAcrossKeyboardsAndNothingElse)
{
    addKeyboard(QStringLiteral("event1"));
    addKeyboard(QStringLiteral("event3"));
    EvdevKeyboardBackend backend(roots);
    ASSERT_TRUE(tap(backend));
    EXPECT_TRUE(backend.isEnabled());

    // A relative motion and a scan code; neither may produce an event.
    const input_event relative{{}, EV_REL, REL_X, 5};
    const input_event scan{{}, EV_MSC, MSC_SCAN, 0x1e};
    // Two keyboards' lines are read in no set order: each step waits for the one before.
    write(QStringLiteral("event1"), {key(KEY_LEFTCTRL, 1), sync()});
    ASSERT_TRUE(waitForEvents(1));
    // Value 2 arrives as a KeyDown with isRepeat set; the motion and scan events before it add
    // nothing.
    write(QStringLiteral("event3"), {relative, scan, key(KEY_A, 1), sync(), key(KEY_A, 2), sync(), key(KEY_A, 0), sync()});
    ASSERT_TRUE(waitForEvents(4));
    write(QStringLiteral("event1"), {key(KEY_LEFTCTRL, 0), sync()});
    ASSERT_TRUE(waitForEvents(5));
    // Extra real time lets any stray event arrive, so the exact count below would catch it.
    waitRealTime(std::chrono::milliseconds(50));

    const qint64 ctrl = EvdevKeyCodes::fromEvdev(KEY_LEFTCTRL).value();
    const qint64 a = EvdevKeyCodes::fromEvdev(KEY_A).value();
    struct Expected {
        EventType type;
        qint64 keyCode;
        quint64 flags;
        bool repeat;
    };
    const Expected expected[] = {
        {EventType::FlagsChanged, ctrl, ModifierBits::control, false},
        {EventType::KeyDown, a, ModifierBits::control, false},
        {EventType::KeyDown, a, ModifierBits::control, true},
        {EventType::KeyUp, a, ModifierBits::control, false},
        {EventType::FlagsChanged, ctrl, 0, false},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].type, expected[i].type) << i;
        EXPECT_EQ(seen[i].keyCode, expected[i].keyCode) << i;
        EXPECT_EQ(seen[i].flags, expected[i].flags) << i;
        EXPECT_EQ(seen[i].isRepeat, expected[i].repeat) << i;
    }
    EXPECT_EQ(backend.currentFlags(), 0u);
}

TEST_F(EvdevKeyboardTest, AnUnpluggedKeyboardLetsGoAndANewOneIsPickedUp)
{
    addKeyboard(QStringLiteral("event1"));
    addKeyboard(QStringLiteral("event2"));
    EvdevKeyboardBackend backend(roots);
    ASSERT_TRUE(tap(backend));

    write(QStringLiteral("event2"), {key(KEY_F5, 1), sync()});
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(backend.isKeyDown(EvdevKeyCodes::fromEvdev(KEY_F5).value()));
    // The node goes while F5 is down, and the backend reports a KeyUp so the key is not left held.
    unplug(QStringLiteral("event2"));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(seen[1].type, EventType::KeyUp);
    EXPECT_EQ(seen[1].keyCode, EvdevKeyCodes::fromEvdev(KEY_F5).value());
    EXPECT_FALSE(backend.isKeyDown(EvdevKeyCodes::fromEvdev(KEY_F5).value()));
    // event1 is still open, so the backend stays enabled.
    EXPECT_TRUE(backend.isEnabled());

    addKeyboard(QStringLiteral("event6"));
    // The folder watcher opens it; keys written before that wait in the line.
    write(QStringLiteral("event6"), {key(KEY_SPACE, 1), sync()});
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(seen[2].keyCode, EvdevKeyCodes::fromEvdev(KEY_SPACE).value());

    unplug(QStringLiteral("event1"));
    unplug(QStringLiteral("event6"));
    // Once the last keyboard goes, the tap gets SourceDisabled and the backend reports itself
    // disabled.
    ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back().type == EventType::SourceDisabled; }));
    EXPECT_FALSE(backend.isEnabled());
}

TEST_F(EvdevKeyboardTest, NoReadableKeyboardMeansNoTapAndNoTrust)
{
    addDevice(QStringLiteral("event5"), "1f0000 0 0 0 0\n");
    EvdevKeyboardBackend backend(roots);
    // With only a mouse, the backend is not trusted and no tap can be made.
    EXPECT_FALSE(backend.isTrusted());
    EXPECT_FALSE(tap(backend));
    EXPECT_FALSE(backend.isEnabled());
    addKeyboard(QStringLiteral("event8"));
    // Trust follows a keyboard added later without rebuilding the backend.
    EXPECT_TRUE(backend.isTrusted());
}

// The real Fn key held past the hold delay starts a take and letting go ends it.
TEST_F(EvdevKeyboardTest, HoldingTheRealFnKeyDrivesAHoldTake)
{
    addKeyboard(QStringLiteral("event0"), true);
    EvdevKeyboardBackend backend(roots);
    ManualClock clock;
    HotkeyManager monitor(backend, clock);
    QStringList calls;
    monitor.onPress = [&] { calls << QStringLiteral("press"); };
    monitor.onRelease = [&] { calls << QStringLiteral("release"); };
    // The default Shortcut is the one held with the real Fn key here.
    monitor.setShortcut(Shortcut{});
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());

    write(QStringLiteral("event0"), {key(KEY_FN, 1), sync()});
    ASSERT_TRUE(waitUntil([&] { return backend.isKeyDown(Shortcut::fnKeyCode); }));
    // Autorepeats of Fn while held must not add another press.
    for (int repeat = 0; repeat < 3; ++repeat)
        write(QStringLiteral("event0"), {key(KEY_FN, 2), sync()});
    // Real time lets the repeats be read before the manual clock moves past the hold delay.
    waitRealTime(std::chrono::milliseconds(30));
    // Past the hold delay the hold becomes a press.
    clock.advance(HotkeyManager::holdDelay + std::chrono::milliseconds(10));
    EXPECT_EQ(calls, QStringList{QStringLiteral("press")});
    write(QStringLiteral("event0"), {key(KEY_FN, 0), sync()});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.last(), QStringLiteral("release"));
}

// A right-hand modifier as the shortcut on its own: held with its left twin already down (so the
// modifier flag never drops), let go, and held again with another key pressed meanwhile.
TEST_F(EvdevKeyboardTest, ARightHandModifierHeldAloneDrivesATakeThatAnotherKeyCancels)
{
    struct Case {
        const char* name;
        int right;
        int left;
        qint64 keyCode;
    };
    // Right Ctrl is free to be one where the real Fn key plays fn.
    const Case cases[] = {{"Right Alt", KEY_RIGHTALT, KEY_LEFTALT, 61},
                          {"Right Super", KEY_RIGHTMETA, KEY_LEFTMETA, 54},
                          {"Right Ctrl", KEY_RIGHTCTRL, KEY_LEFTCTRL, 62}};
    addKeyboard(QStringLiteral("event0"), true);
    EvdevKeyboardBackend backend(roots);
    ManualClock clock;
    HotkeyManager monitor(backend, clock);
    QStringList calls;
    monitor.onPress = [&] { calls << QStringLiteral("press"); };
    monitor.onRelease = [&] { calls << QStringLiteral("release"); };
    monitor.onCancel = [&] { calls << QStringLiteral("cancel"); };
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        calls.clear();
        monitor.setShortcut(Shortcut{row.keyCode, 0});
        write(QStringLiteral("event0"), {key(row.left, 1), sync(), key(row.right, 1), sync()});
        ASSERT_TRUE(waitUntil([&] { return backend.isKeyDown(row.keyCode); }));
        clock.advance(HotkeyManager::holdDelay + std::chrono::milliseconds(10));
        // Letting the right key go after the hold delay gives release.
        write(QStringLiteral("event0"), {key(row.right, 0), sync()});
        ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
        clock.advance(HotkeyManager::holdDelay + std::chrono::milliseconds(10)); // no take while only the twin is down
        // The twin is released and the right key pressed alone for a second hold.
        write(QStringLiteral("event0"), {key(row.left, 0), sync(), key(row.right, 1), sync()});
        ASSERT_TRUE(waitUntil([&] { return backend.isKeyDown(row.keyCode); }));
        clock.advance(HotkeyManager::holdDelay + std::chrono::milliseconds(10));
        // Another key during the second hold makes its end a cancel instead of a release.
        write(QStringLiteral("event0"), {key(KEY_A, 1), sync(), key(KEY_A, 0), sync(), key(row.right, 0), sync()});
        ASSERT_TRUE(waitUntil([&] { return !backend.isKeyDown(row.keyCode); }));
        EXPECT_EQ(calls, (QStringList{QStringLiteral("press"), QStringLiteral("release"), QStringLiteral("press"),
                                      QStringLiteral("cancel")}));
    }
}

} // namespace
} // namespace velnora::test
