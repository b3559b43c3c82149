/*
 * Types text beyond plain keyboard characters into KWrite, running under openbox on the display in
 * $DISPLAY. The text goes through a TextInjector over an X11TextSink set up to paste where key
 * events fail. The test checks both the file the editor saves and that the user's clipboard is
 * left as it was. xclip plays two roles: the other application that owns the clipboard, and the
 * reader of what a paste would get. SetUp skips when a tool is missing and builds the sink only
 * after openbox has signalled that it is up.
 */
#include "KWriteEditor.h"
#include "X11Fixture.h"

#include "common/Clock.h"
#include "desktop/QtPasteClipboard.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11FocusedWindow.h"
#include "desktop/x11/X11TextSink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

// KDE's editor under a window manager on the binary's own X server, the user's clipboard held by
// another application, and the sink as the service builds it.
class X11KWriteTypingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Any of the three missing skips the whole test rather than failing it.
        for (const char* tool : {"kwrite", "openbox", "xclip"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/packages/x11.list, scripts/packages/kde.list)";
        }
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        // Without WAYLAND_DISPLAY, openbox, xclip and the editor started with this environment use
        // the X display.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const QString started = folder.filePath(QStringLiteral("window-manager-started"));
        windowManager.setProcessEnvironment(environment);
        // openbox runs the --startup command once it is up, so the marker file appearing means the
        // window manager is running. SetUp waits up to 15 s for it.
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                        QStringLiteral("touch ") + started});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(started); }, 15s));
        sink.pasteWhereKeysFail(std::make_unique<QtPasteClipboard>(), std::make_unique<X11FocusedWindow>(), Clock::system());
    }
    void TearDown() override
    {
        // Both processes are killed even if one never started, and each wait is capped at 5 s so
        // teardown cannot hang.
        for (QProcess* process : {&windowManager, &owner}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // The user copies `text` in another application, which keeps serving it.
    bool copy(const QByteArray& text)
    {
        owner.setProcessEnvironment(environment);
        // With -quiet, xclip stays in the foreground after reading stdin and keeps serving the
        // selection. Closing the write channel ends its input.
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        owner.write(text);
        owner.closeWriteChannel();
        // Succeeds only once a separate reader gets the same bytes, meaning xclip really holds the
        // clipboard.
        return waitUntil([&] { return clipboardText() == text; });
    }
    // What an application pasting now would get.
    QByteArray clipboardText()
    {
        QProcess reader;
        reader.setProcessEnvironment(environment);
        reader.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        // This process may own the clipboard: it serves it while the reader waits.
        waitUntil([&] { return reader.state() == QProcess::NotRunning; });
        return reader.readAllStandardOutput();
    }
    bool type(const QString& text)
    {
        // The outer optional stays empty until the callback runs. The inner one holds the error,
        // if the callback reported one.
        std::optional<std::optional<InjectError>> result;
        injector.type(text, [&](std::optional<InjectError> error) { result = error; });
        // True only when the callback came within 30 s and reported no error.
        return waitUntil([&] { return result.has_value(); }, 30s) && !result->has_value();
    }

    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess windowManager;
    QProcess owner;
    Fingers fingers{qgetenv("DISPLAY")};
    X11TextSink sink;
    // The injector refers to the sink, which is declared before it and so is constructed first.
    TextInjector injector{sink, Clock::system()};
};

TEST_F(X11KWriteTypingTest, CharactersAboveTheBasicPlaneArrivePastedAndTheClipboardIsKept)
{
    // KWriteEditor hands over Linux key codes. Each list is pressed as a chord: all held in order,
    // then all released.
    KWriteEditor editor(environment, [this](const QList<int>& keys) {
        QList<int> keycodes;
        for (const int key : keys)
            keycodes.append(key + 8); // X keycodes are Linux key codes + 8
        fingers.hold(keycodes);
        fingers.releaseAll(keycodes);
        return true;
    });
    QString error;
    ASSERT_TRUE(editor.start(KWriteEditor::Platform::x11, &error)) << error.toStdString();
    const QByteArray caption = "the user's own caption";
    // The caption is copied before any typing, so every later clipboard check compares against
    // what the user had.
    ASSERT_TRUE(copy(caption));

    struct Cell {
        const char* name;
        QString text;
    };
    // Every cell holds non-ASCII text. The last three include characters outside the basic plane,
    // which the test name says must arrive by paste.
    const Cell cells[] = {
        {"accents and Persian, all typed", QStringLiteral("café می‌خواهم")},
        {"emoji between letters", QStringLiteral("a🎉b")},
        {"emoji joined and toned", QStringLiteral("👩‍💻 and 👍🏽!")},
        {"letters above the basic plane", QStringLiteral("𝔸𝔹 x 𐍈")},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        // The editor is emptied before each cell so the saved file holds only that cell's text.
        ASSERT_TRUE(editor.clear());
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(type(cell.text));
        const qint64 elapsed = took.elapsed();
        QString saved;
        EXPECT_TRUE(editor.savedAs(cell.text, &saved)) << "saved: " << saved.toStdString();
        // The per-character time divides by code points, not UTF-16 units. For example, "a🎉b"
        // counts as 3 characters although it is 4 UTF-16 units.
        std::cout << "[ typing   ] KWrite on X11, " << cell.name << ": " << elapsed << " ms, "
                  << double(elapsed) / double(cell.text.toUcs4().size()) << " ms per character\n";
        // Typed text leaves the clipboard to its owner; a paste takes it and gives it back.
        if (&cell == &cells[0]) {
            // Only the first cell is all typed, so only there must xclip still be running. From
            // the second cell on, just the clipboard's contents are compared.
            EXPECT_EQ(owner.state(), QProcess::Running);
        }
        EXPECT_EQ(clipboardText(), caption);
    }
}

} // namespace
} // namespace velnora::test
