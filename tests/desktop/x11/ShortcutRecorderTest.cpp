/*
 * Runs the test client with --recorder under X11Test and drives its shortcut recorder with XTest
 * key presses, reading back the client's report lines. The helpers filter the window's reports by
 * their first word to get the recording state, the base64 display text, edited shortcuts and fired
 * window shortcuts. Each check clears the window's reports first, so the helpers see only what
 * followed, and startRecording and waitUntilStopped bracket every key sequence. The tests check
 * that a recorded key changes the shortcut without reaching the text field or the window's
 * shortcuts, that keys reach both once recording ends, and that a second click cancels.
 */
#include "X11Fixture.h"

#include "desktop/Shortcut.h"

#include <X11/X.h>

#include <functional>
#include <ostream>
#include <optional>

namespace velnora {

// Found by GoogleTest through argument-dependent lookup, so failed comparisons of Shortcut values
// print the key code and the modifiers in hex.
inline void PrintTo(const Shortcut& shortcut, std::ostream* os)
{
    *os << "{keyCode " << shortcut.keyCode << ", modifiers 0x" << std::hex << shortcut.modifiers << std::dec << '}';
}

namespace test {
namespace {

// The recorder in a real Qt window on Xvfb, pressed at with XTest; the window also has a
// focused text field and shortcuts of its own that must not see what the recorder takes.
class ShortcutRecorderTest : public X11Test {
protected:
    QStringList clientArguments() const override { return {QStringLiteral("--recorder")}; }

    // Reports keep arrival order, so callers taking last() get the newest report of that kind.
    QList<QList<QByteArray>> reportsOf(const QByteArray& kind) const
    {
        QList<QList<QByteArray>> found;
        for (const QList<QByteArray>& words : m_window.reports())
            if (words.value(0) == kind)
                found.append(words);
        return found;
    }
    // The recording state and display text the recorder last reported, since the last clear.
    std::optional<bool> recording() const
    {
        const auto found = reportsOf("recording");
        // Empty when no recording report arrived since the last clear; otherwise whether the last
        // one read "1".
        return found.isEmpty() ? std::nullopt : std::optional<bool>(found.last().value(1) == "1");
    }
    QString display() const
    {
        const auto found = reportsOf("display");
        // The display text is decoded from base64, as one word of the report line.
        return found.isEmpty() ? QString() : QString::fromUtf8(QByteArray::fromBase64(found.last().value(1)));
    }
    QList<Shortcut> edits() const
    {
        QList<Shortcut> shortcuts;
        for (const auto& words : reportsOf("edited"))
            shortcuts.append(Shortcut{words.value(1).toLongLong(), words.value(2).toULongLong()});
        return shortcuts;
    }

    void startRecording()
    {
        // Clearing first drops the previous row's reports, which the helpers would otherwise read
        // as current.
        m_window.clear();
        m_window.send("start");
        // Waits for both the flag and a display text, since they arrive as separate reports.
        ASSERT_TRUE(waitUntil([this] { return recording() == true && !display().isEmpty(); }));
        EXPECT_EQ(display().toStdString(), "Press any key…");
    }
    // Stopping reports "recording 0" and then the text shown from then on: the last reports of a
    // key press, which may reach the test in separate reads.
    void waitUntilStopped()
    {
        ASSERT_TRUE(waitUntil([this] {
            const QList<QList<QByteArray>> reports = m_window.reports();
            qsizetype stopped = -1, shown = -1;
            for (qsizetype i = 0; i < reports.size(); ++i) {
                if (reports[i].value(0) == "recording")
                    stopped = reports[i].value(1) == "0" ? i : -1;
                else if (reports[i].value(0) == "display")
                    shown = i;
            }
            // The display must come after that stop, so the text checked is the one shown once
            // recording ended, not the prompt.
            return stopped >= 0 && shown > stopped;
        }));
    }
};

TEST_F(ShortcutRecorderTest, KeyPressesBecomeTheShortcutBeforeTheWindowSeesThem)
{
    Fingers fingers(m_displayName);
    struct Case {
        const char* name;
        std::function<void(Fingers&)> press;
        std::optional<Shortcut> edited; // none: the shortcut stays
        QString display;
    };
    // In order: a row that keeps the shortcut shows the one the row before chose.
    const QList<Case> table{
        {"control, then option, then space",
         [](Fingers& f) {
             f.hold({Keys::leftCtrl, Keys::leftAlt});
             f.tap(Keys::space);
             f.releaseAll({Keys::leftCtrl, Keys::leftAlt});
         },
         Shortcut{49, ModifierBits::control | ModifierBits::option}, QStringLiteral("Ctrl+Alt+Space")},
        {"escape keeps the old shortcut", [](Fingers& f) { f.tap(Keys::escape); }, std::nullopt, QStringLiteral("Ctrl+Alt+Space")},
        {"Right Ctrl alone is the fn key", [](Fingers& f) { f.tap(Keys::rightCtrl); }, Shortcut{63, 0},
         QStringLiteral("Right Ctrl")},
        {"Right Ctrl under Shift is still the fn key alone",
         [](Fingers& f) {
             f.hold({Keys::leftShift});
             f.tap(Keys::rightCtrl);
             f.releaseAll({Keys::leftShift});
         },
         Shortcut{63, 0}, QStringLiteral("Right Ctrl")},
        {"shift and super with a letter",
         [](Fingers& f) {
             f.hold({Keys::leftShift, Keys::leftSuper});
             f.tap(Keys::d);
             f.releaseAll({Keys::leftShift, Keys::leftSuper});
         },
         Shortcut{2, ModifierBits::shift | ModifierBits::command}, QStringLiteral("Shift+Super+D")},
        {"Right Alt pressed and let go alone", [](Fingers& f) { f.tap(Keys::rightAlt); }, Shortcut{61, 0},
         QStringLiteral("Right Alt")},
        {"Right Super let go after another key went down is only a modifier",
         [](Fingers& f) {
             f.hold({Keys::rightSuper});
             f.tap(Keys::d);
             f.releaseAll({Keys::rightSuper});
         },
         Shortcut{2, ModifierBits::command}, QStringLiteral("Super+D")},
        {"Right Super pressed and let go alone", [](Fingers& f) { f.tap(Keys::rightSuper); }, Shortcut{54, 0},
         QStringLiteral("Right Super")},
        {"caps lock is passed over and leaves no bit on the next key",
         [](Fingers& f) {
             f.tap(Keys::capsLock);
             f.tap(Keys::a);
         },
         Shortcut{0, 0}, QStringLiteral("A")},
        {"a modifier pressed and let go alone does not end recording",
         [](Fingers& f) {
             f.tap(Keys::leftShift);
             f.tap(Keys::f5);
         },
         Shortcut{96, 0}, QStringLiteral("F5")},
        {"a key with no stored code is passed over",
         [](Fingers& f) {
             f.tap(Keys::print);
             f.hold({Keys::leftCtrl});
             f.tap(Keys::c);
             f.releaseAll({Keys::leftCtrl});
         },
         Shortcut{8, ModifierBits::control}, QStringLiteral("Ctrl+C")},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.name);
        // Each row gets fresh reports and a new recording, but the shortcut carries over, which
        // the escape row relies on.
        startRecording();
        row.press(fingers);
        waitUntilStopped();
        // A row with no edited shortcut expects no edited report at all.
        EXPECT_EQ(edits(), row.edited ? QList<Shortcut>{*row.edited} : QList<Shortcut>{});
        EXPECT_EQ(display().toStdString(), row.display.toStdString());
        EXPECT_TRUE(reportsOf("fired").isEmpty()) << reportsOf("fired").value(0).value(1).toStdString();
        // Only presses are checked; releases reaching the field do not fail a row.
        for (const TestWindow::Key& key : m_window.keys())
            EXPECT_FALSE(key.press) << "the text field saw keycode " << key.keycode;
        EXPECT_TRUE(m_window.text().isEmpty());
        // A caps lock left locked by its row is tapped off so the next row starts unlocked.
        if (fingers.isLocked(LockMask))
            fingers.tap(Keys::capsLock);
    }
}

TEST_F(ShortcutRecorderTest, OutsideRecordingKeysReachTheWindowAndItsShortcuts)
{
    Fingers fingers(m_displayName);
    startRecording();
    // F5 is recorded first, so the same key is then shown reaching the window's own shortcut once
    // recording has ended.
    fingers.tap(Keys::f5);
    waitUntilStopped();
    // Clearing after the stop keeps the recorded edit out of edits() below.
    m_window.clear();
    fingers.tap(Keys::a);
    fingers.tap(Keys::f5);
    ASSERT_TRUE(waitUntil([this] { return !reportsOf("fired").isEmpty(); }));
    EXPECT_EQ(reportsOf("fired").value(0).value(1), "F5");
    EXPECT_EQ(m_window.text().toStdString(), "a");
    EXPECT_TRUE(edits().isEmpty());
}

TEST_F(ShortcutRecorderTest, ClickingAgainWhileRecordingCancelsWithoutChange)
{
    m_window.clear();
    // Sent as a command line on the client's standard input, not as a pointer event.
    m_window.send("click");
    ASSERT_TRUE(waitUntil([this] { return recording() == true; }));
    m_window.send("click");
    waitUntilStopped();
    EXPECT_TRUE(edits().isEmpty());
    EXPECT_EQ(display().toStdString(), "Right Ctrl");
}

} // namespace
} // namespace test
} // namespace velnora
