#include "KWinSession.h"
#include "KWriteEditor.h"
#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "TranscriptTable.h"
#include "UserClipboard.h"
#include "desktop/Shortcut.h"
#include "desktop/portal/RemoteDesktopPortal.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <iostream>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

const QList<int> shortcutKeys{KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_SPACE};

// The real velnora service in a headless KDE Plasma session: its shortcut (Ctrl+Shift+Space) bound
// through KDE's GlobalShortcuts portal and held on KWin's keyboard, each transcript of the table
// typed through KDE's RemoteDesktop portal into KDE's editor, native and on XWayland, and read
// back from the saved file. The user's clipboard (a caption and an image) is theirs again after.
class KdeServiceTest : public ::testing::TestWithParam<KWriteEditor::Platform> {
protected:
    void SetUp() override
    {
        if (!KWinSession::isInstalled())
            GTEST_SKIP() << session.error().toStdString();
        ASSERT_EQ(session.error(), QString());
        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(home.isValid());
        QSettings(home.filePath(QStringLiteral("config/Velnora/Velnora.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("shortcut"), Shortcut{49, ModifierBits::control | ModifierBits::shift}.toJson());
    }

    // The service with the session's environment and the test's speech endpoint.
    bool start()
    {
        environment = session.environment(home.apply(pulse.environment()));
        environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());
        return service.start(environment);
    }

    // What `velnora status` says.
    QByteArray status()
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELNORA_BINARY), {QStringLiteral("status")});
        return process.waitForFinished(15000) ? process.readAllStandardOutput() : QByteArray();
    }

    // The user holds the shortcut until the take has begun, speaks for two seconds while the
    // recording plays, then lets go. The test's keys reach KWin through two portals, which beside
    // busy loops delivered them seconds late: a release sent before the take began made none.
    // There KDE's portal at times announced the shortcut only once it was let go; the take that
    // then begins must still be typed exactly, which the caller checks.
    void hold()
    {
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        const qsizetype from = service.lines().size();
        for (const int key : shortcutKeys)
            ASSERT_TRUE(fingers.keycode(key, true));
        if (waitUntil([&] { return service.find(from, QStringLiteral("recording started")) >= 0; }, 30s))
            waitRealTime(2s);
        for (auto key = shortcutKeys.crbegin(); key != shortcutKeys.crend(); ++key)
            ASSERT_TRUE(fingers.keycode(*key, false));
    }

    // Presses keys in order through the user's keyboard and lets go of them in reverse.
    bool tap(const QList<int>& keys)
    {
        if (!fingers.ensureSession())
            return false;
        bool sent = true;
        for (const int key : keys)
            sent = fingers.keycode(key, true) && sent;
        for (auto key = keys.crbegin(); key != keys.crend(); ++key)
            sent = fingers.keycode(*key, false) && sent;
        return sent;
    }

    KWinSession session;
    RemoteDesktopPortal fingers{session.bus()};
    UserClipboard clipboard{session};
    PulseServer pulse;
    HttpTestServer server;
    const ServiceHome home{"[General]\ninputLanguage=en-US\nfollowSpokenLanguage=false\nhasCompletedOnboarding=true\n"};
    QProcessEnvironment environment;
    LoggedService service;
};

TEST_P(KdeServiceTest, HoldToTalkTypesEveryTranscriptExactlyAndKeepsTheClipboard)
{
    const bool wayland = GetParam() == KWriteEditor::Platform::wayland;
    const QByteArray caption = "the user's own caption";
    ASSERT_TRUE(clipboard.copy(caption));
    ASSERT_TRUE(fingers.ensureSession());
    KWriteEditor editor(session.environment(), [this](const QList<int>& keys) { return tap(keys); });
    QString error;
    ASSERT_TRUE(editor.start(GetParam(), &error)) << error.toStdString();
    ASSERT_TRUE(start()) << service.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return service.output().contains("The desktop bound the shortcut: Ctrl+Shift+Space"); }))
        << service.output().toStdString();
    EXPECT_TRUE(status().contains("shortcut: Hold Ctrl+Shift+Space to dictate\n"));

    for (const TranscriptCell& cell : transcriptTable()) {
        SCOPED_TRACE(cell.name);
        answerEveryTake(server, cell.answered);
        ASSERT_TRUE(editor.clear());
        const qsizetype from = service.lines().size();
        hold();
        ASSERT_TRUE(waitUntil([&] { return service.find(from, QStringLiteral("typed at cursor")) >= 0
                                        || service.find(from, QStringLiteral("failed: ")) >= 0; }, 30s))
            << service.output().toStdString();
        QString saved;
        EXPECT_TRUE(editor.savedAs(cell.typed, &saved))
            << "typed: " << saved.toStdString() << "\nexpected: " << cell.typed.toStdString() << "\n" << service.output().toStdString();

        const qsizetype transcribed = service.find(from, QStringLiteral("raw transcript:"));
        const qsizetype typed = service.find(from, QStringLiteral("typed at cursor"));
        if (transcribed >= 0 && typed >= 0) {
            const qint64 took = service.lines()[typed].at - service.lines()[transcribed].at;
            std::cout << "[ typing   ] " << (wayland ? "Wayland  " : "XWayland ") << cell.name << ": " << took << " ms, "
                      << double(took) / double(cell.typed.toUcs4().size()) << " ms per character\n";
        }
    }

    EXPECT_EQ(clipboard.read(UserClipboard::textType), caption);
    EXPECT_EQ(clipboard.read(UserClipboard::imageType), clipboard.image());
    EXPECT_TRUE(service.stop());
}

INSTANTIATE_TEST_SUITE_P(Targets, KdeServiceTest,
                         ::testing::Values(KWriteEditor::Platform::wayland, KWriteEditor::Platform::x11),
                         [](const auto& info) {
                             return info.param == KWriteEditor::Platform::wayland ? "NativeWayland" : "XWayland";
                         });

} // namespace
