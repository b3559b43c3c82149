#include "GnomeSession.h"
#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "desktop/WaylandAdvice.h"
#include "desktop/x11/X11KeyboardSeat.h"
#include "support/HttpTestServer.h"
#include "support/SpeechAnswers.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// Linux key codes of the user's fingers.
constexpr int leftCtrl = 29, leftAlt = 56, keyD = 32;

struct Cell {
    const char* kind;
    QString transcript;
    QString typed; // as it must arrive: line breaks become one space, and a space follows
};

const Cell transcriptTable[] = {
    {"ASCII", QStringLiteral("hello from velnora"), QStringLiteral("hello from velnora ")},
    {"accented Latin", QStringLiteral("café au lait"), QStringLiteral("café au lait ")},
    {"Persian with ZWNJ", QStringLiteral("می\u200cخواهم بنویسم"), QStringLiteral("می\u200cخواهم بنویسم ")},
    {"Cyrillic", QStringLiteral("Привет, мир"), QStringLiteral("Привет, мир ")},
    {"CJK", QStringLiteral("東京で会いましょう"), QStringLiteral("東京で会いましょう ")},
    {"emoji", QStringLiteral("ok 👍🏽😀"), QStringLiteral("ok 👍🏽😀 ")},
    {"line break", QStringLiteral("first line\nsecond line"), QStringLiteral("first line second line ")},
};

// The real velnora service in a real headless GNOME Shell (mutter, xdg-desktop-portal-gnome,
// gnome-settings-daemon's media keys): a custom shortcut Ctrl+Alt+D runs `velnora toggle`, as a
// GNOME user sets it up, and every take is typed through the RemoteDesktop portal into GNOME's
// text editor, read back through the accessibility tree.
class GnomeServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        server.setHandler([this](const HttpTestServer::Request& request) {
            return request.method == "POST" ? HttpTestServer::Response{200, googleSpeechAnswer(transcript)}
                                            : HttpTestServer::Response{};
        });
        ASSERT_TRUE(home.isValid());
        environment = home.apply(gnome.environment());
        const QProcessEnvironment sound = pulse.environment();
        for (const QString& name : sound.keys()) {
            if (name.startsWith(QStringLiteral("PULSE")))
                environment.insert(name, sound.value(name));
        }
        environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());
        ASSERT_TRUE(startService(service, environment, output)) << output.toStdString();

        const QString shortcut =
            gnome.addCustomShortcut(QStringLiteral("<Control><Alt>d"), QStringLiteral(VELNORA_BINARY " toggle"));
        ASSERT_TRUE(shortcut.isEmpty()) << shortcut.toStdString();
    }

    void TearDown() override
    {
        service.kill();
        service.waitForFinished();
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

    QString status()
    {
        const QDBusReply<QString> reply = gnome.bus().call(QDBusMessage::createMethodCall(
            QStringLiteral("com.kestu.velnora"), QStringLiteral("/com/kestu/velnora"),
            QStringLiteral("com.kestu.velnora.Dictation"), QStringLiteral("Status")));
        return reply.isValid() ? reply.value() : reply.error().message();
    }

    // The shortcut pressed as a hand does: Ctrl and Alt down, D tapped, and the modifiers let go
    // `held` after D.
    void pressShortcut(std::chrono::milliseconds held)
    {
        keyboard->press(leftCtrl);
        keyboard->press(leftAlt);
        keyboard->tap(keyD);
        waitRealTime(held);
        keyboard->release(leftAlt);
        keyboard->release(leftCtrl);
    }

    // One take of `cell` into `editor`, whose text so far is `before`; the characters typed per
    // millisecond are added to `typingTime`.
    void take(const Cell& cell, TextEditor& editor, const QString& before, bool firstTake, std::chrono::milliseconds held)
    {
        SCOPED_TRACE(cell.kind);
        transcript = cell.transcript;
        pressShortcut(50ms);
        ASSERT_TRUE(waitUntil([&] { return status() == u"recording"; }, 15s)) << status().toStdString();
        waitRealTime(1500ms);
        pressShortcut(held);
        if (firstTake) {
            const QString answered = gnome.answerShareDialog(true, 30s);
            ASSERT_TRUE(answered.isEmpty()) << answered.toStdString();
        }
        const QString expected = before + cell.typed;
        QElapsedTimer typing;
        bool started = false;
        std::optional<QString> text;
        const bool arrived = waitUntil(
            [&] {
                text = editor.text();
                if (!started && text != before) {
                    started = true;
                    typing.start();
                }
                return text == expected || (text && text->size() > expected.size());
            },
            30s);
        EXPECT_TRUE(arrived && text == expected)
            << "typed: " << text.value_or(QStringLiteral("(no text)")).toStdString() << "\nexpected: " << expected.toStdString()
            << "\n" << (output + service.readAllStandardError()).toStdString();
        if (started)
            typedCharacters.push_back({cell.kind, cell.typed.size(), typing.elapsed()});
    }

    void typeTheTable(bool x11)
    {
        TextEditor editor;
        const QString error = editor.start(gnome, x11);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The editor brings back the draft an editor of the session left.
        QString before = editor.text().value_or(QString());
        for (const Cell& cell : transcriptTable) {
            take(cell, editor, before, !shared, x11 ? 1200ms : 300ms);
            shared = true;
            before = editor.text().value_or(QString());
            if (HasFatalFailure())
                return;
        }
    }

    GnomeSession gnome;
    std::optional<UserKeyboard> keyboard;
    QProcess clipboard;
    QByteArray clipboardOutput;
    QByteArray userClipboard;
    PulseServer pulse;
    HttpTestServer server;
    QString transcript;
    const ServiceHome home{"[General]\ninputLanguage=en-US\nhasCompletedOnboarding=true\n"};
    QProcessEnvironment environment;
    QProcess service;
    QByteArray output;
    bool shared = false;
    struct Measured {
        const char* kind;
        qsizetype characters;
        qint64 milliseconds;
    };
    std::vector<Measured> typedCharacters;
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

// Into the native Wayland editor the modifiers cannot be seen, so they are let go within the time
// typing gives them; into the XWayland editor they are held longer, and typing waits for them.
TEST_F(GnomeServiceTest, EveryCellOfTheTableArrivesExactlyInBothEditorsAndTheClipboardIsKept)
{
    for (const bool x11 : {false, true}) {
        SCOPED_TRACE(x11 ? "XWayland editor" : "Wayland editor");
        typeTheTable(x11);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(reportClipboard().toStdString(), userClipboard.toStdString());
    for (const Measured& measured : typedCharacters)
        std::printf("typed %-18s %3lld characters in %5lld ms\n", measured.kind, qlonglong(measured.characters),
                    qlonglong(measured.milliseconds));
}

} // namespace
