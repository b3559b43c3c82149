#include "RemoteDesktopPortalFixture.h"

#include "common/Preferences.h"
#include "desktop/TextInjector.h"
#include "desktop/portal/RemoteDesktopPortal.h"
#include "desktop/x11/X11KeyboardLayout.h"
#include "support/LogCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace velnora::test {
namespace {

// What the desktop is sent for text that the US layout types: each character's keysym (for
// printable ASCII, its code), pressed and released.
QList<QByteArray> keysyms(const QString& ascii)
{
    QList<QByteArray> lines;
    for (const QChar character : ascii) {
        const QByteArray keysym = QByteArray::number(character.unicode(), 16);
        lines << "keysym " + keysym + " 1" << "keysym " + keysym + " 0";
    }
    return lines;
}

// What it is sent for pasted text: the paste keys around the application reading the text.
QList<QByteArray> pasted(const QString& text, const QList<int>& keys = {29, 47})
{
    QList<QByteArray> lines;
    for (const int key : keys)
        lines << "keycode " + QByteArray::number(key) + " 1";
    lines << "paste " + text.toUtf8().toBase64();
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        lines << "keycode " + QByteArray::number(*key) + " 0";
    return lines;
}

// One line each, for a readable comparison.
std::string joined(const QList<QByteArray>& lines)
{
    return lines.join('\n').toStdString();
}

QList<QByteArray> keyLines(const QList<QByteArray>& lines)
{
    QList<QByteArray> keys;
    for (const QByteArray& line : lines) {
        if (line.startsWith("keysym ") || line.startsWith("keycode ") || line.startsWith("paste "))
            keys.append(line);
    }
    return keys;
}

class RemoteDesktopTypingTest : public RemoteDesktopTest {
protected:
    // One text, as the injector sends it.
    bool type(const QString& text)
    {
        m_sink->begin();
        const bool posted = m_sink->post(text);
        m_sink->end();
        return posted;
    }
    bool waitForKeyLines(qsizetype count)
    {
        return waitUntil([&] { return keyLines(m_desktop.lines()).size() >= count; });
    }
};

TEST_F(RemoteDesktopTypingTest, MixedTextArrivesAsKeysymsAndPastesInOrder)
{
    // The spaces between pasted words go with them.
    const QList<QByteArray> expected = keysyms(QStringLiteral("Hej, caf")) + pasted(QStringLiteral("é سلام 東京 😀👍🏽"))
        + keysyms(QStringLiteral(" ok!"));
    ASSERT_TRUE(type(QStringLiteral("Hej, café سلام 東京 😀👍🏽 ok!")));
    ASSERT_TRUE(waitForKeyLines(expected.size()));
    EXPECT_EQ(joined(keyLines(m_desktop.lines())), joined(expected));
}

TEST_F(RemoteDesktopTypingTest, OneSessionServesEveryTakeAndItsTokenIsKept)
{
    ASSERT_TRUE(m_sink->post(QStringLiteral("a")));
    ASSERT_TRUE(m_sink->post(QStringLiteral("b")));
    ASSERT_TRUE(m_desktop.waitForLines(7));
    EXPECT_EQ(joined(m_desktop.lines()), joined(QList<QByteArray>({"create", "select 1 0 -", "start -"}) + keysyms(QStringLiteral("ab"))));
    // xdg-desktop-portal 1.16 drops the persist mode and the token on the way to the desktop (so
    // the select line shows neither) and hands its answer on as it is: the token is kept for a
    // portal that can take it back.
    EXPECT_EQ(Preferences().stringValue(RemoteDesktopPortal::restoreTokenKey), QStringLiteral("token-1"));
}

TEST_F(RemoteDesktopTypingTest, SessionTheDesktopClosedIsAskedForAgain)
{
    LogCapture log;
    ASSERT_TRUE(m_sink->post(QStringLiteral("a")));
    m_desktop.send("close");
    ASSERT_TRUE(waitUntil([&] {
        return log.texts().contains(QStringLiteral("The desktop closed the typing session; the next take asks for a new one."));
    }));
    m_desktop.clear();
    EXPECT_TRUE(m_sink->post(QStringLiteral("b")));
    ASSERT_TRUE(m_desktop.waitForLines(5));
    EXPECT_EQ(joined(m_desktop.lines()), joined(QList<QByteArray>({"create", "select 1 0 -", "start -"}) + keysyms(QStringLiteral("b"))));
}

TEST_F(RemoteDesktopTypingTest, RefusedStartTypesNothingAndSaysWhy)
{
    LogCapture log;
    ASSERT_TRUE(m_sink->isTrusted());
    m_desktop.send("refuse");
    EXPECT_FALSE(m_sink->post(QStringLiteral("secret")));
    EXPECT_FALSE(m_sink->isTrusted());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The desktop refused Velnora's request to type (RemoteDesktop "
                                                    "portal): typing is off. Press Grant in Velnora's settings → Permissions to be asked "
                                                    "again.")))
        << log.texts().join(u'\n').toStdString();
    EXPECT_TRUE(keyLines(m_desktop.lines()).isEmpty());
    EXPECT_FALSE(m_sink->post(QStringLiteral("more")));
    EXPECT_EQ(m_desktop.linesStartingWith("create").size(), 1);

    // "Grant" in the settings: the next text asks the desktop again.
    m_sink->requestAccess();
    EXPECT_TRUE(m_sink->isTrusted());
    EXPECT_TRUE(m_sink->post(QStringLiteral("ok")));
    EXPECT_EQ(m_desktop.linesStartingWith("create").size(), 2);
    ASSERT_TRUE(waitForKeyLines(keysyms(QStringLiteral("ok")).size()));
    EXPECT_EQ(joined(keyLines(m_desktop.lines())), joined(keysyms(QStringLiteral("ok"))));
}

// A Start the desktop itself failed is not the user's "no": typing stays on, and the next text asks again.
TEST_F(RemoteDesktopTypingTest, StartTheDesktopFailedLeavesTypingOnForTheNextText)
{
    LogCapture log;
    m_desktop.send("fail");
    EXPECT_FALSE(m_sink->post(QStringLiteral("secret")));
    EXPECT_TRUE(m_sink->isTrusted());
    EXPECT_FALSE(m_sink->accessRefused());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The RemoteDesktop portal failed Start (response 2); the next take asks again.")))
        << log.texts().join(u'\n').toStdString();
    EXPECT_TRUE(keyLines(m_desktop.lines()).isEmpty());

    EXPECT_TRUE(m_sink->post(QStringLiteral("ok")));
    EXPECT_EQ(m_desktop.linesStartingWith("create").size(), 2);
    ASSERT_TRUE(waitForKeyLines(keysyms(QStringLiteral("ok")).size()));
    EXPECT_EQ(joined(keyLines(m_desktop.lines())), joined(keysyms(QStringLiteral("ok"))));
}

// What the dictation controller is told: the injector's answer for the whole text.
TEST_F(RemoteDesktopTypingTest, TextTheDesktopDidNotTakeEndsInTheTypingError)
{
    TextInjector injector(*m_sink, m_clock);
    const auto typeThrough = [&](const QString& text) {
        std::optional<std::optional<InjectError>> result;
        injector.type(text, [&](std::optional<InjectError> error) { result = error; });
        waitUntil([&] {
            m_clock.advance(TextInjector::pause);
            return result.has_value();
        });
        return result;
    };
    LogCapture log;
    // Refused, and refused again after Grant: nothing was typed, and the take says so both times.
    for (int refusal = 0; refusal < 2; ++refusal) {
        SCOPED_TRACE(refusal);
        m_sink->requestAccess();
        m_desktop.send("refuse");
        const auto result = typeThrough(QStringLiteral("secret"));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, InjectError::notTrusted);
    }
    EXPECT_TRUE(keyLines(m_desktop.lines()).isEmpty());

    // Granted, but the window never reads the pasted characters.
    m_sink->requestAccess();
    m_desktop.send("deaf");
    std::function<void()> passTheWait = [&] {
        if (m_clock.activeTimers() > 0)
            m_clock.advance(RemoteDesktopTextSink::pasteWait);
        else
            QTimer::singleShot(0, passTheWait);
    };
    QTimer::singleShot(0, passTheWait);
    const auto result = typeThrough(QStringLiteral("ok ø"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, InjectError::notTyped);
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The focused window did not take the pasted characters.")));

    // The portal leaves the bus in the middle of a text the layout types.
    const QString longText = QStringLiteral("twenty characters, and a few more after them");
    std::optional<std::optional<InjectError>> cut;
    injector.type(longText, [&](std::optional<InjectError> error) { cut = error; });
    m_desktop.stopPortal();
    ASSERT_TRUE(waitUntil([&] {
        m_clock.advance(TextInjector::pause);
        return cut.has_value();
    }));
    EXPECT_EQ(*cut, InjectError::notTyped);
}

TEST_F(RemoteDesktopTypingTest, NoPortalOnTheBusIsNotTrusted)
{
    m_desktop.stopPortal();
    ASSERT_TRUE(waitUntil([&] { return !m_sink->isTrusted(); }));
    EXPECT_FALSE(m_sink->post(QStringLiteral("a")));
}

class RemoteDesktopVersion2Test : public RemoteDesktopTest {
protected:
    RemoteDesktopVersion2Test()
        : RemoteDesktopTest(RemoteDesktopDesktop::Kind::frontend)
    {
    }
};

TEST_F(RemoteDesktopVersion2Test, TheNextRunGivesTheTokenBackSoTheUserIsAskedOnce)
{
    ASSERT_TRUE(m_sink->post(QStringLiteral("a")));
    m_sink.reset();
    ASSERT_TRUE(m_desktop.waitForLine("closed"));
    m_sink = sinkFor(m_desktop, m_clock);
    ASSERT_TRUE(m_sink->post(QStringLiteral("b")));
    ASSERT_TRUE(m_desktop.waitForLines(11));
    EXPECT_EQ(joined(m_desktop.lines()),
              joined(QList<QByteArray>({"create", "select 1 2 -", "start -"}) + keysyms(QStringLiteral("a"))
                     + QList<QByteArray>({"closed", "create", "select 1 2 token-1", "start token-1"})
                     + keysyms(QStringLiteral("b"))));
    EXPECT_EQ(Preferences().stringValue(RemoteDesktopPortal::restoreTokenKey), QStringLiteral("token-1"));
}

TEST_F(RemoteDesktopVersion2Test, ASessionThatEndedUnannouncedIsAskedForAgainAndTheChunkStillArrives)
{
    ASSERT_TRUE(m_sink->post(QStringLiteral("a")));
    m_desktop.send("drop");
    ASSERT_TRUE(m_desktop.waitForLine("dropped"));
    m_desktop.clear();
    EXPECT_TRUE(m_sink->post(QStringLiteral("b")));
    ASSERT_TRUE(m_desktop.waitForLines(5));
    EXPECT_EQ(joined(m_desktop.lines()),
              joined(QList<QByteArray>({"create", "select 1 2 token-1", "start token-1"}) + keysyms(QStringLiteral("b"))));
}

TEST_F(RemoteDesktopTypingTest, PasteKeepsTheUsersClipboardInEveryFormat)
{
    ASSERT_TRUE(m_desktop.ownClipboard());
    m_desktop.send("clipboard");
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.linesStartingWith("clipboard ").isEmpty(); }));
    const QByteArray before = m_desktop.linesStartingWith("clipboard ").constFirst();
    ASSERT_TRUE(before.contains("application/x-velnora-test=AQIAAw==")) << before.constData();
    ASSERT_TRUE(before.contains("text/html=")) << before.constData();
    m_desktop.clear();

    ASSERT_TRUE(type(QStringLiteral("ok ñ, ø")));
    m_desktop.send("clipboard");
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.linesStartingWith("clipboard ").isEmpty(); }));
    EXPECT_EQ(joined(m_desktop.linesStartingWith("paste ")), joined({pasted(QStringLiteral("ñ")).at(2), pasted(QStringLiteral("ø")).at(2)}));
    EXPECT_EQ(m_desktop.linesStartingWith("clipboard ").constFirst().toStdString(), before.toStdString());
}

TEST_F(RemoteDesktopTypingTest, AWindowThatNeverPastesGetsTheClipboardBackAfterTheWait)
{
    ASSERT_TRUE(m_sink->post(QStringLiteral("a")));
    ASSERT_TRUE(m_desktop.ownClipboard());
    m_desktop.send("deaf");
    m_desktop.send("clipboard");
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.linesStartingWith("clipboard ").isEmpty(); }));
    const QByteArray before = m_desktop.linesStartingWith("clipboard ").constFirst();
    m_desktop.clear();

    LogCapture log;
    // The wait passes once the sink has pressed the keys and serves the clipboard.
    std::function<void()> passTheWait = [&] {
        if (m_clock.activeTimers() > 0)
            m_clock.advance(RemoteDesktopTextSink::pasteWait);
        else
            QTimer::singleShot(0, passTheWait);
    };
    QTimer::singleShot(0, passTheWait);
    EXPECT_FALSE(type(QStringLiteral("ø")));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The focused window did not take the pasted characters.")));
    m_desktop.send("clipboard");
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.linesStartingWith("clipboard ").isEmpty(); }));
    EXPECT_EQ(m_desktop.linesStartingWith("clipboard ").constFirst().toStdString(), before.toStdString());
}

TEST_F(RemoteDesktopTypingTest, PastedTextLeavesAnEmptyClipboardEmpty)
{
    QGuiApplication::clipboard()->clear();
    m_desktop.send("clipboard");
    ASSERT_TRUE(m_desktop.waitForLine("clipboard"));
    ASSERT_TRUE(type(QStringLiteral("ü")));
    m_desktop.clear();
    m_desktop.send("clipboard");
    EXPECT_TRUE(m_desktop.waitForLine("clipboard"));
}

TEST_F(RemoteDesktopTypingTest, PasteKeysSuitTheFocusedWindow)
{
    const struct {
        QByteArray windowClass;
        QList<int> keys;
    } cases[] = {
        {"kitty", {29, 42, 47}},
        {"gnome-terminal-server", {29, 42, 47}},
        {"Konsole", {29, 42, 47}},
        {"firefox", {29, 47}},
        {"Gedit", {29, 47}},
    };
    for (const auto& kind : cases) {
        SCOPED_TRACE(kind.windowClass.constData());
        m_desktop.clear();
        m_desktop.send("focus " + kind.windowClass);
        ASSERT_TRUE(m_desktop.waitForLine("focused"));
        m_desktop.clear();
        ASSERT_TRUE(type(QStringLiteral("€")));
        ASSERT_TRUE(waitForKeyLines(kind.keys.size() * 2 + 1));
        EXPECT_EQ(joined(keyLines(m_desktop.lines())), joined(pasted(QStringLiteral("€"), kind.keys)));
    }
}

// What typing sees of the user's keyboard, set by the test.
class TestSeat final : public KeyboardSeat {
public:
    std::optional<bool> held = false;
    std::optional<bool> keyboard = true;
    std::optional<bool> modifierHeld() const override { return held; }
    std::optional<bool> hasKeyboard() const override { return keyboard; }
};

// Runs `step` every few milliseconds of the event loop until it returns true or the timer is
// gone; the sink waits in loops of its own.
[[nodiscard]] std::unique_ptr<QTimer> onEachTurn(std::function<bool()> step)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QObject::connect(timer.get(), &QTimer::timeout, [timer = timer.get(), step = std::move(step)] {
        if (step())
            timer->stop();
    });
    timer->start();
    return timer;
}

class RemoteDesktopSeatTest : public RemoteDesktopTypingTest {
protected:
    void SetUp() override
    {
        RemoteDesktopTypingTest::SetUp();
        auto seat = std::make_unique<TestSeat>();
        m_seat = seat.get();
        m_sink = sinkFor(m_desktop, m_clock, std::move(seat));
        // A new session's keyboard is given its time once it is on the seat.
        m_settling = onEachTurn([this] {
            if (m_seat->keyboard != true || !m_desktop.lines().contains("keycode 42 0"))
                return false;
            m_clock.advance(RemoteDesktopTextSink::keyboardSettle);
            return true;
        });
    }
    TestSeat* m_seat = nullptr;
    std::unique_ptr<QTimer> m_settling;
};

// The key that brings a new session's keyboard in.
const QList<QByteArray> shiftTapped{"keycode 42 1", "keycode 42 0"};

TEST_F(RemoteDesktopSeatTest, TypingWaitsUntilTheShortcutsModifiersAreLetGo)
{
    m_seat->held = true;
    bool typedWhileHeld = true;
    const auto turns = onEachTurn([&] {
        typedWhileHeld = !keyLines(m_desktop.lines()).isEmpty();
        m_seat->held = false;
        return true;
    });
    ASSERT_TRUE(type(QStringLiteral("ok")));
    EXPECT_FALSE(typedWhileHeld);
    ASSERT_TRUE(waitForKeyLines(6));
    EXPECT_EQ(joined(keyLines(m_desktop.lines())), joined(shiftTapped + keysyms(QStringLiteral("ok"))));
}

TEST_F(RemoteDesktopSeatTest, AModifierHeldPastTheWaitTypesNothingAndSaysWhy)
{
    LogCapture log;
    m_seat->held = true;
    const auto turns = onEachTurn([&] {
        m_clock.advance(RemoteDesktopTextSink::modifierWait);
        return true;
    });
    EXPECT_FALSE(type(QStringLiteral("secret")));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("A modifier stays down, so the text was not typed.")));
    EXPECT_TRUE(m_desktop.lines().isEmpty());
}

// A Wayland window has the focus and the keyboards cannot be read: the modifiers are given time.
TEST_F(RemoteDesktopSeatTest, ModifiersThatCannotBeSeenAreGivenTimeToBeLetGo)
{
    m_seat->held = std::nullopt;
    bool typedEarly = true;
    const auto turns = onEachTurn([&] {
        typedEarly = !keyLines(m_desktop.lines()).isEmpty();
        m_clock.advance(RemoteDesktopTextSink::unseenModifierWait - std::chrono::milliseconds(1));
        typedEarly = typedEarly || !keyLines(m_desktop.lines()).isEmpty();
        m_clock.advance(std::chrono::milliseconds(1));
        return true;
    });
    ASSERT_TRUE(type(QStringLiteral("ok")));
    EXPECT_FALSE(typedEarly);
    ASSERT_TRUE(waitForKeyLines(6));
    EXPECT_EQ(joined(keyLines(m_desktop.lines())), joined(shiftTapped + keysyms(QStringLiteral("ok"))));
}

// The seat gains its only keyboard with the session's: its first key (Shift, which types nothing)
// brings it in, and the text waits until the seat shows it and its windows have had time to take it.
TEST_F(RemoteDesktopSeatTest, ASeatWithoutAKeyboardGetsTheSessionsBeforeTheFirstKey)
{
    m_seat->keyboard = false;
    bool typedBeforeKeyboard = true;
    const auto turns = onEachTurn([&] {
        if (m_seat->keyboard == true) {
            m_clock.advance(RemoteDesktopTextSink::pollInterval);
            return false;
        }
        if (!m_desktop.lines().contains("keycode 42 0"))
            return false;
        typedBeforeKeyboard = !m_desktop.linesStartingWith("keysym ").isEmpty();
        m_seat->keyboard = true;
        return false;
    });
    ASSERT_TRUE(m_sink->post(QStringLiteral("ab")));
    EXPECT_FALSE(typedBeforeKeyboard);
    ASSERT_TRUE(m_desktop.waitForLines(9));
    EXPECT_EQ(joined(m_desktop.lines()),
              joined(QList<QByteArray>({"create", "select 1 0 -", "start -"}) + shiftTapped + keysyms(QStringLiteral("ab"))));
    // A later text of the same session goes at once.
    m_desktop.clear();
    ASSERT_TRUE(m_sink->post(QStringLiteral("c")));
    ASSERT_TRUE(m_desktop.waitForLines(2));
    EXPECT_EQ(joined(m_desktop.lines()), joined(keysyms(QStringLiteral("c"))));
}

// GNOME's compositor reads every new clipboard once to keep a copy: that read is not the paste.
class RemoteDesktopKeeperTest : public RemoteDesktopTypingTest {
protected:
    void SetUp() override
    {
        RemoteDesktopTypingTest::SetUp();
        m_sink = sinkFor(m_desktop, m_clock, {}, true);
        ASSERT_TRUE(m_desktop.ownClipboard());
        m_desktop.send("keeper");
        m_desktop.clear();
    }
};

TEST_F(RemoteDesktopKeeperTest, TheWindowsReadAfterTheKeysIsThePasteAndTheClipboardComesBackAfterIt)
{
    ASSERT_TRUE(type(QStringLiteral("ø")));
    m_desktop.send("clipboard");
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.linesStartingWith("clipboard ").isEmpty(); }));
    QList<QByteArray> order;
    for (const QByteArray& line : m_desktop.lines()) {
        if (line.startsWith("kept ") || line.startsWith("paste ") || line.startsWith("keycode 47 1"))
            order.append(line.left(line.indexOf(' ')) + (line.startsWith("kept ") ? " " + QByteArray::fromBase64(line.mid(5)) : ""));
    }
    // The keeper copies the pasted text, then the window pastes it; the user's clipboard is given
    // back after that.
    EXPECT_EQ(joined(order), joined({"kept ø", "keycode", "paste"}));
    EXPECT_TRUE(m_desktop.linesStartingWith("clipboard ").constFirst().contains("text/plain=" + QByteArray("the user's own words").toBase64()));
}

TEST_F(RemoteDesktopKeeperTest, AWindowThatNeverPastesIsATypingErrorThoughTheKeeperRead)
{
    LogCapture log;
    m_desktop.send("deaf");
    const auto turns = onEachTurn([&] {
        if (m_desktop.linesStartingWith("keycode 47 0").isEmpty())
            return false;
        m_clock.advance(RemoteDesktopTextSink::pasteWait);
        return true;
    });
    EXPECT_FALSE(type(QStringLiteral("ø")));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("The focused window did not take the pasted characters.")));
    EXPECT_FALSE(m_desktop.linesStartingWith("kept ").isEmpty());
}

// Which characters a US layout types by keysym and which are pasted.
TEST(RemoteDesktopUsLayoutTest, AccentsOtherScriptsAndEmojiArePasted)
{
    X11KeyboardLayout layout;
    const struct {
        QString text;
        bool keysyms;
    } cases[] = {
        {QStringLiteral("Hello, World! 1+1=2 ~`|\\\"'<>?"), true},
        {QStringLiteral("é"), false},
        {QStringLiteral("e\u0301"), false}, // e with a combining accent: one character, pasted whole
        {QStringLiteral("ñüßçøåæœ"), false},
        {QStringLiteral("€£¥"), false},
        {QStringLiteral("سلام\u200cدنیا"), false},
        {QStringLiteral("Привет"), false},
        {QStringLiteral("東京で会いましょう"), false},
        {QStringLiteral("😀👍🏽🇮🇷👨‍👩‍👧"), false},
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.text.toStdString());
        const auto runs = RemoteDesktopTextSink::runs(text.text, layout);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].text, text.text);
        EXPECT_EQ(runs[0].keysyms, text.keysyms);
    }
}

TEST(RemoteDesktopUsLayoutTest, SpacesBetweenPastedWordsArePastedWithThem)
{
    X11KeyboardLayout layout;
    const auto runs = RemoteDesktopTextSink::runs(QStringLiteral("سلام دنیا, ok ü ö x"), layout);
    QStringList texts;
    QList<bool> keysyms;
    for (const auto& run : runs) {
        texts << run.text;
        keysyms << run.keysyms;
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral("سلام دنیا"), QStringLiteral(", ok "), QStringLiteral("ü ö"),
                                  QStringLiteral(" x")}));
    EXPECT_EQ(keysyms, QList<bool>({false, true, false, true}));
}

} // namespace
} // namespace velnora::test
