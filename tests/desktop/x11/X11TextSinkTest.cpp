/*
 * Drives the X11 text sink end to end on a test display. Each test types through a TextInjector
 * wired to the sink, then checks what the focused test window received. The fixture builds one
 * X11TypingTracker and gives it to the sink; the first test also gives it to an X11KeyboardBackend
 * tap, to check that the tap's handler never sees the sink's own keys. Fingers opens its own XTest
 * connection to press, release and inspect keys the way a user would. The tests cover exact text,
 * held modifiers, Caps Lock, and spare keycodes returning to an empty mapping.
 */
#include "X11Fixture.h"

#include "common/Clock.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11TextSink.h"
#include "desktop/x11/X11TypingTracker.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace velnora::test {
namespace {

class X11TextSinkTest : public X11Test {
protected:
    // Types through the real injector (chunks and pauses) and waits until it has finished.
    bool type(const QString& text)
    {
        // The completion callback sets done, and waitUntil polls it for up to 10 s. Any error
        // reported there fails the test, and the return value tells whether typing finished in
        // time.
        bool done = false;
        m_injector.type(text, [&](std::optional<InjectError> error) {
            EXPECT_FALSE(error.has_value());
            done = true;
        });
        return waitUntil([&] { return done; }, std::chrono::milliseconds(10000));
    }

    // Counts the keycodes in the display's range whose every keysym column is NoSymbol. The tests
    // take it before and after typing as a snapshot of the keymap.
    int keycodesWithoutSymbols(Fingers& fingers)
    {
        int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
        Display* display = fingers.display();
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        // The mapping comes back as one flat array of perKeycode entries per keycode, so keycode k
        // starts at index (k - minKeycode) * perKeycode. The caller must release it with XFree.
        KeySym* syms = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
        int empty = 0;
        for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
            bool none = true;
            for (int i = 0; i < perKeycode; ++i)
                none = none && syms[(keycode - minKeycode) * perKeycode + i] == NoSymbol;
            // A bool adds 0 or 1, so only keycodes with no symbol in any column are counted.
            empty += none;
        }
        XFree(syms);
        return empty;
    }

    // Members are built in declaration order. The tracker must exist before the sink that holds
    // it, and the sink before the injector that refers to it.
    std::shared_ptr<X11TypingTracker> m_tracker = std::make_shared<X11TypingTracker>();
    X11TextSink m_sink{m_tracker};
    TextInjector m_injector{m_sink, Clock::system()};
};

TEST_F(X11TextSinkTest, TypedTextLandsExactlyInTheFocusedWindow)
{
    // A running monitor shares the tracker: the sink's own keys must never reach its handler.
    X11KeyboardBackend backend(m_tracker);
    QList<KeyboardBackend::Event> observed;
    // The handler records every event and passes it on, so the window still gets keys from other
    // sources.
    ASSERT_TRUE(backend.createTap([&](const KeyboardBackend::Event& event) {
        observed.append(event);
        return KeyboardBackend::Disposition::Pass;
    }));

    const QList<QString> texts{
        QStringLiteral("Hello, World! ~!@#$%^&*()_+{}|:\"<>? ABC xyz"),
        QStringLiteral("این یک جملهٔ فارسی با نیم‌فاصله است: می‌خواهم"),
        QStringLiteral("بِسْمِ اللَّهِ الرَّحْمَٰنِ الرَّحِيمِ"),
        QStringLiteral("é"),
        QStringLiteral("café au lait, s'il vous plaît"),
        QStringLiteral("Emoji 😀 and 👍🏽 in text"),
        QStringLiteral("A longer text that runs well past twenty UTF-16 units, with ünïcödé and more."),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Both the window and the event list are cleared for each text, so each text is judged on
        // its own.
        m_window.clear();
        observed.clear();
        ASSERT_TRUE(type(text));
        // Waits until the window shows the text; the EXPECT after it prints both strings if it
        // never did.
        waitUntil([&] { return m_window.text() == text; });
        EXPECT_EQ(m_window.text().toStdString(), text.toStdString());
        EXPECT_TRUE(observed.isEmpty()) << observed.size() << " typed key events were taken for the user's";
    }

    // Keys pressed by anyone else, XTest included, still count.
    Fingers fingers(m_displayName);
    // One tap is a key down followed by a key up, so exactly two events are expected and the first
    // must be the down.
    fingers.tap(Keys::x);
    EXPECT_TRUE(waitUntil([&] {
        return observed.size() == 2 && observed[0].type == KeyboardBackend::EventType::KeyDown && observed[0].keyCode == 7;
    }));
}

TEST_F(X11TextSinkTest, SpareKeycodesCarryNothingOnceTypingHasEnded)
{
    Fingers fingers(m_displayName);
    // The count of empty keycodes is taken before typing; the sink may bind spare keycodes while
    // it types.
    const int emptyBefore = keycodesWithoutSymbols(fingers);
    const QString text = QStringLiteral("Ωмир€ ☃ ∑∫ 你好");
    ASSERT_TRUE(type(text));
    EXPECT_TRUE(waitUntil([&] { return m_window.text() == text; })) << m_window.text().toStdString();
    // Restoring the keymap may trail the text, so the count gets up to 3 s to return to the
    // snapshot.
    EXPECT_TRUE(waitUntil([&] { return keycodesWithoutSymbols(fingers) == emptyBefore; }, std::chrono::milliseconds(3000)));
}

TEST_F(X11TextSinkTest, TypingWaitsUntilTheModifiersAreReleased)
{
    Fingers fingers(m_displayName);
    // Shift is held before typing starts, so the sink has to wait for it.
    fingers.press(Keys::leftShift);
    // The user lets go of Shift while the sink is waiting on the main thread.
    std::thread user([display = m_displayName] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Display* connection = XOpenDisplay(display.constData());
        XTestFakeKeyEvent(connection, Keys::leftShift, False, CurrentTime);
        XSync(connection, False);
        XCloseDisplay(connection);
    });
    const bool typed = type(QStringLiteral("abc"));
    // The thread is joined before any assertion, so it never outlives the test.
    user.join();
    ASSERT_TRUE(typed);
    waitUntil([&] { return m_window.text() == QStringLiteral("abc"); });
    EXPECT_EQ(m_window.text().toStdString(), "abc");
}

TEST_F(X11TextSinkTest, AModifierHeldThroughTheTypingNeverCombinesWithTheText)
{
    Fingers fingers(m_displayName);
    // Shift stays in the mask here only to be removed below: capitals legitimately arrive with
    // Shift.
    const unsigned shortcutMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    // Held, these would cut (Ctrl+X), select all (Ctrl+A), open menus (Alt) or type capitals.
    const QString text = QStringLiteral("ax cut, é and 中文");
    const QList<int> modifiers{Keys::leftCtrl, Keys::leftAlt, Keys::leftShift, Keys::leftSuper};
    for (const int modifier : modifiers) {
        SCOPED_TRACE(modifier);
        m_window.clear();
        fingers.press(modifier);
        ASSERT_TRUE(type(text));
        EXPECT_TRUE(waitUntil([&] { return m_window.text() == text; })) << m_window.text().toStdString();
        for (const TestWindow::Key& key : m_window.keys())
            // The fingers' own modifier keys may come late from the row before; the typed keys count.
            if (!modifiers.contains(key.keycode))
                EXPECT_EQ(key.state & shortcutMasks & ~ShiftMask, 0u) << "key " << key.keycode << " came with a held modifier";
        // The user still holds the key: it is down again once the typing is over.
        char bits[32] = {};
        // The keymap holds one bit per keycode, 32 bytes for 256 keycodes. Keycode 37, for
        // example, is bit 5 of byte 4.
        XQueryKeymap(fingers.display(), bits);
        EXPECT_TRUE((bits[modifier / 8] >> (modifier % 8)) & 1);
        // Releasing the key here lets the next modifier start from a keyboard with nothing held.
        fingers.release(modifier);
    }
}

TEST_F(X11TextSinkTest, CapsLockNeitherChangesTheTextNorIsLeftOff)
{
    Fingers fingers(m_displayName);
    // One tap turns Caps Lock on; the next line confirms the lock before typing.
    fingers.tap(Keys::capsLock);
    ASSERT_TRUE(fingers.isLocked(LockMask));
    const QString text = QStringLiteral("Mixed Case text, Ünïcode");
    ASSERT_TRUE(type(text));
    waitUntil([&] { return m_window.text() == text; });
    EXPECT_EQ(m_window.text().toStdString(), text.toStdString());
    EXPECT_TRUE(fingers.isLocked(LockMask));
    // A second tap turns Caps Lock back off, so the display is left unlocked.
    fingers.tap(Keys::capsLock);
}

} // namespace
} // namespace velnora::test
