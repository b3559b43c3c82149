#include "GnomeSession.h"
#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "TranscriptTable.h"
#include "desktop/WaylandAdvice.h"
#include "desktop/x11/X11KeyboardSeat.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <iostream>
#include <optional>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// The real velnora service in a real headless GNOME Shell (mutter, xdg-desktop-portal-gnome,
// gnome-settings-daemon's media keys): a custom shortcut Ctrl+Alt+D runs `velnora toggle`, as a
// GNOME user sets it up; takes are typed through the RemoteDesktop portal, or into XWayland itself.
class GnomeServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString absent = GnomeSession::missing(); !absent.isEmpty())
            GTEST_SKIP() << absent.toStdString() << " is not installed (scripts/packages/gnome.list)";
        const QString error = gnome.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        keyboard.emplace(gnome);
        ASSERT_TRUE(keyboard->isAttached()) << keyboard->error().toStdString();
        X11KeyboardSeat seat(gnome.environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
        ASSERT_TRUE(waitUntil([&] { return seat.hasKeyboard() == true; }));

        // The user's clipboard: text and an image.
        QProcessEnvironment clipboardEnvironment = gnome.environment();
        clipboardEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        clipboard.setProcessEnvironment(clipboardEnvironment);
        clipboard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clipboard.start(QStringLiteral(VELNORA_CLIPBOARD_OWNER), {});
        ASSERT_TRUE(waitUntil([&] { return readClipboard().contains("owned"); }));
        userClipboard = reportClipboard();
        ASSERT_FALSE(userClipboard.isEmpty());

        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(home.isValid());
        environment = home.apply(gnome.environment());
        const QProcessEnvironment sound = pulse.environment();
        for (const QString& name : sound.keys()) {
            if (name.startsWith(QStringLiteral("PULSE")))
                environment.insert(name, sound.value(name));
        }
        environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());
        ASSERT_TRUE(service.start(environment)) << service.output().toStdString();

        const QString shortcut =
            gnome.addCustomShortcut(QStringLiteral("<Control><Alt>d"), QStringLiteral(VELNORA_BINARY " toggle"));
        ASSERT_TRUE(shortcut.isEmpty()) << shortcut.toStdString();
    }

    void TearDown() override
    {
        clipboard.closeWriteChannel();
        if (!clipboard.waitForFinished(5000))
            clipboard.kill();
    }

    QByteArray readClipboard()
    {
        clipboardOutput += clipboard.readAllStandardOutput();
        return clipboardOutput;
    }
    QByteArray reportClipboard()
    {
        clipboardOutput.clear();
        clipboard.write("report\n");
        QByteArray line;
        waitUntil([&] {
            const QByteArray all = readClipboard();
            const qsizetype start = all.indexOf("clipboard ");
            if (start < 0 || all.indexOf('\n', start) < 0)
                return false;
            line = all.mid(start, all.indexOf('\n', start) - start);
            return true;
        });
        return line;
    }

    // The shortcut as a hand presses it: Ctrl and Alt down, D tapped; letGo() releases the modifiers.
    void pressShortcut()
    {
        keyboard->press(KEY_LEFTCTRL);
        keyboard->press(KEY_LEFTALT);
        keyboard->tap(KEY_D);
    }
    void letGo()
    {
        keyboard->release(KEY_LEFTALT);
        keyboard->release(KEY_LEFTCTRL);
    }

    QString status()
    {
        const QDBusReply<QString> reply = gnome.bus().call(QDBusMessage::createMethodCall(
            QStringLiteral("com.kestu.velnora"), QStringLiteral("/com/kestu/velnora"),
            QStringLiteral("com.kestu.velnora.Dictation"), QStringLiteral("Status")));
        return reply.isValid() ? reply.value() : reply.error().message();
    }

    GnomeSession gnome;
    std::optional<UserKeyboard> keyboard;
    QProcess clipboard;
    QByteArray clipboardOutput;
    QByteArray userClipboard;
    PulseServer pulse;
    HttpTestServer server;
    const ServiceHome home{"[General]\ninputLanguage=en-US\nfollowSpokenLanguage=false\nhasCompletedOnboarding=true\n"};
    QProcessEnvironment environment;
    LoggedService service;
};

// Where the session gives no shortcut of its own, the status says how to bind one on GNOME.
TEST_F(GnomeServiceTest, TheStatusNamesWhatGnomeOffers)
{
    QProcess status;
    status.setProcessEnvironment(environment);
    status.start(QStringLiteral(VELNORA_BINARY), {QStringLiteral("status")});
    ASSERT_TRUE(status.waitForFinished(15000));
    const QString expected = QStringLiteral("shortcut: off — ") + WaylandAdvice::bindCommands({QStringLiteral("GNOME")})
        + u' ' + WaylandAdvice::inputGroup.toString() + u'\n';
    EXPECT_TRUE(QString::fromUtf8(status.readAllStandardOutput()).contains(expected)) << expected.toStdString();
}

// Hold-to-talk through the custom shortcut into GNOME's text editor, as a native Wayland window or
// through XWayland (its text read through the accessibility tree): every transcript of the table
// arrives exactly, into the Wayland editor the first one right after the user has answered the
// portal's Share dialog; XWayland's windows are typed into without it.
// Ctrl+Alt are still down when the text is ready: into the XWayland editor they are held for
// longer, and typing waits for them; into the Wayland editor, where they cannot be seen, they are
// let go within the time typing gives them.
class GnomeTypingTest : public GnomeServiceTest, public ::testing::WithParamInterface<bool> {
protected:
    bool x11() const { return GetParam(); }

    // The shortcut's second press; its modifiers are let go only once the transcript has come, a
    // while after it where typing can see them.
    void finishTake(qsizetype from)
    {
        pressShortcut();
        const bool transcribed = waitUntil([&] { return service.find(from, QStringLiteral("raw transcript:")) >= 0; }, 15s);
        if (x11())
            waitRealTime(300ms);
        letGo();
        ASSERT_TRUE(transcribed) << service.output().toStdString();
    }

    struct Typed {
        const char* name;
        qsizetype characters;
        qint64 firstKey; // after the take was transcribed, or after the Share dialog was answered
        qint64 typing;   // from the first character seen to the last
    };

    // One take of `cell`, the editor holding `before`.
    void take(const TranscriptCell& cell, const QString& before, bool first)
    {
        answerEveryTake(server, cell.answered);
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        pressShortcut();
        letGo();
        ASSERT_TRUE(waitUntil([&] { return status() == u"recording"; }, 15s))
            << status().toStdString() << "\n" << service.output().toStdString();
        waitRealTime(1500ms);
        const qsizetype from = service.lines().size();
        finishTake(from);
        if (HasFatalFailure())
            return;
        qint64 ready = service.lines()[service.find(from, QStringLiteral("raw transcript:"))].at;
        if (first && !x11()) {
            const QString answered = gnome.answerShareDialog(true, 30s);
            ASSERT_TRUE(answered.isEmpty()) << answered.toStdString() << "\n" << service.output().toStdString();
            ready = service.now();
        }
        const QString expected = before + cell.typed;
        std::optional<QString> text;
        qint64 started = -1;
        waitUntil([&] {
            text = editor.text();
            if (started < 0 && text && *text != before)
                started = service.now();
            return text == expected || (text && text->size() > expected.size())
                || service.find(from, QStringLiteral("failed: ")) >= 0;
        }, 30s);
        const qint64 finished = service.now();
        EXPECT_EQ(text.value_or(QStringLiteral("(no text)")).toStdString(), expected.toStdString())
            << service.output().toStdString();
        if (started >= 0)
            typed.push_back({cell.name, qsizetype(cell.typed.toUcs4().size()), started - ready, finished - started});
    }

    TextEditor editor;
    std::vector<Typed> typed;
};

TEST_P(GnomeTypingTest, HoldToTalkTypesEveryTranscriptExactlyAndKeepsTheClipboard)
{
    const QString error = editor.start(gnome, x11());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    bool first = true;
    for (const TranscriptCell& cell : transcriptTable()) {
        SCOPED_TRACE(cell.name);
        take(cell, editor.text().value_or(QString()), std::exchange(first, false));
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(reportClipboard().toStdString(), userClipboard.toStdString());
    EXPECT_TRUE(service.find(0, QStringLiteral("failed: ")) < 0) << service.output().toStdString();
    for (const Typed& take : typed)
        std::cout << "[ typing   ] " << (x11() ? "XWayland " : "Wayland  ") << take.name << ": first key after "
                  << take.firstKey << " ms, " << take.characters << " characters in " << take.typing << " ms\n";
}

// Ctrl+Alt held past the wait for them and let go while the text is typed into an XWayland window
// are up afterwards: typing lets go of them and presses again only what the user still holds.
TEST_F(GnomeServiceTest, ModifiersLetGoWhileTypingIntoXWaylandStayUp)
{
    TextEditor editor;
    const QString error = editor.start(gnome, true);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Long enough to be still typing when the shortcut's keys come up.
    answerEveryTake(server, QStringLiteral("hold on ").repeated(60).trimmed());
    ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
    pressShortcut();
    letGo();
    ASSERT_TRUE(waitUntil([&] { return status() == u"recording"; }, 15s)) << service.output().toStdString();
    waitRealTime(1500ms);
    const qsizetype from = service.lines().size();
    pressShortcut();
    const bool letGoForTyping =
        waitUntil([&] { return service.find(from, QStringLiteral("A modifier key is still held")) >= 0; }, 30s);
    letGo();
    ASSERT_TRUE(letGoForTyping) << service.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return service.find(from, QStringLiteral("typed at cursor")) >= 0; }, 30s))
        << service.output().toStdString();
    X11KeyboardSeat seat(gnome.environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
    EXPECT_TRUE(waitUntil([&] { return seat.modifierHeld() == false; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Editors, GnomeTypingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "XWayland" : "NativeWayland"; });

} // namespace
