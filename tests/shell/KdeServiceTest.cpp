#include "KWinSession.h"
#include "KWriteEditor.h"
#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "UserClipboard.h"
#include "desktop/Shortcut.h"
#include "desktop/portal/RemoteDesktopPortal.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QSettings>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <iostream>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

struct Cell {
    const char* name;
    // As the speech service writes it in its JSON answer.
    QString answered;
    // What the editor must hold afterwards: the transcript with its line break typed as a space,
    // and the space every take ends with.
    QString typed;
};

const QList<Cell>& transcripts()
{
    static const QList<Cell> cells{
        {"ASCII", QStringLiteral("hello from velnora"), QStringLiteral("hello from velnora ")},
        {"accented Latin", QStringLiteral("café crème brûlée"), QStringLiteral("café crème brûlée ")},
        {"Persian with ZWNJ", QStringLiteral("می\u200Cخواهم بنویسم"), QStringLiteral("می\u200Cخواهم بنویسم ")},
        {"Cyrillic", QStringLiteral("привет мир"), QStringLiteral("привет мир ")},
        {"CJK", QStringLiteral("你好世界"), QStringLiteral("你好世界 ")},
        {"emoji", QStringLiteral("👍 🎉"), QStringLiteral("👍 🎉 ")},
        {"line break", QStringLiteral("first line\\nsecond line"), QStringLiteral("first line second line ")},
    };
    return cells;
}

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

    void TearDown() override
    {
        service.kill();
        service.waitForFinished();
    }

    // Where the journal runs the service echoes its log only to a terminal: it runs on one of script's.
    bool start()
    {
        environment = session.environment(home.apply(pulse.environment()));
        environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());
        QObject::connect(&service, &QProcess::readyReadStandardOutput, [this] {
            pending += service.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                lines.append({clock.elapsed(), QString::fromUtf8(line)});
                output += line + '\n';
            }
        });
        clock.start();
        service.setProcessEnvironment(environment);
        service.start(QStringLiteral("script"), {QStringLiteral("--quiet"), QStringLiteral("--flush"), QStringLiteral("--return"),
                                                 QStringLiteral("--command"), QStringLiteral("exec ") + QStringLiteral(VELNORA_BINARY),
                                                 QStringLiteral("/dev/null")});
        return waitUntil([&] { return output.contains("Velnora is running") || service.state() == QProcess::NotRunning; })
            && output.contains("Velnora is running");
    }

    // What `velnora status` says.
    QByteArray status()
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELNORA_BINARY), {QStringLiteral("status")});
        return process.waitForFinished(15000) ? process.readAllStandardOutput() : QByteArray();
    }

    // The user holds the shortcut while the recording plays, then lets go.
    void hold()
    {
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        for (const int key : shortcutKeys)
            ASSERT_TRUE(fingers.keycode(key, true));
        waitRealTime(2s);
        for (auto key = shortcutKeys.crbegin(); key != shortcutKeys.crend(); ++key)
            ASSERT_TRUE(fingers.keycode(*key, false));
    }

    // Lines logged since `from` that start with `prefix`, and when they came.
    qsizetype find(qsizetype from, const QString& prefix) const
    {
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (lines[i].text.startsWith(prefix))
                return i;
        }
        return -1;
    }

    struct Line {
        qint64 at;
        QString text;
    };

    KWinSession session;
    RemoteDesktopPortal fingers{session.bus()};
    UserClipboard clipboard{session};
    PulseServer pulse;
    HttpTestServer server;
    const ServiceHome home{"[General]\ninputLanguage=en-US\nfollowSpokenLanguage=false\nhasCompletedOnboarding=true\n"};
    QProcessEnvironment environment;
    QProcess service;
    QElapsedTimer clock;
    QByteArray pending;
    QByteArray output;
    QList<Line> lines;
};

TEST_P(KdeServiceTest, HoldToTalkTypesEveryTranscriptExactlyAndKeepsTheClipboard)
{
    const bool wayland = GetParam() == KWriteEditor::Platform::wayland;
    const QByteArray caption = "the user's own caption";
    ASSERT_TRUE(clipboard.copy(caption));
    ASSERT_TRUE(fingers.ensureSession());
    KWriteEditor editor(session, fingers);
    QString error;
    ASSERT_TRUE(editor.start(GetParam(), &error)) << error.toStdString();
    ASSERT_TRUE(start()) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return output.contains("The desktop bound the shortcut: Ctrl+Shift+Space"); }))
        << output.toStdString();
    EXPECT_TRUE(status().contains("shortcut: Hold Ctrl+Shift+Space to dictate\n"));

    for (const Cell& cell : transcripts()) {
        SCOPED_TRACE(cell.name);
        answerEveryTake(server, cell.answered);
        ASSERT_TRUE(editor.clear());
        const qsizetype from = lines.size();
        hold();
        ASSERT_TRUE(waitUntil([&] { return find(from, QStringLiteral("typed at cursor")) >= 0
                                        || find(from, QStringLiteral("failed: ")) >= 0; }, 30s))
            << output.toStdString();
        QString saved;
        EXPECT_TRUE(editor.savedAs(cell.typed, &saved))
            << "typed: " << saved.toStdString() << "\nexpected: " << cell.typed.toStdString() << "\n" << output.toStdString();

        const qsizetype transcribed = find(from, QStringLiteral("raw transcript:"));
        const qsizetype typed = find(from, QStringLiteral("typed at cursor"));
        if (transcribed >= 0 && typed >= 0) {
            const qint64 took = lines[typed].at - lines[transcribed].at;
            std::cout << "[ typing   ] " << (wayland ? "Wayland  " : "XWayland ") << cell.name << ": " << took << " ms, "
                      << double(took) / double(cell.typed.toUcs4().size()) << " ms per character\n";
        }
    }

    EXPECT_EQ(clipboard.read(UserClipboard::textType), caption);
    EXPECT_EQ(clipboard.read(UserClipboard::imageType), clipboard.image());
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Targets, KdeServiceTest,
                         ::testing::Values(KWriteEditor::Platform::wayland, KWriteEditor::Platform::xwayland),
                         [](const auto& info) {
                             return info.param == KWriteEditor::Platform::wayland ? "NativeWayland" : "XWayland";
                         });

} // namespace
