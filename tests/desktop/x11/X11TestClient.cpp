// A window with a focused text field for the X11 tests. It reports on stdout, one line each:
// "ready <window id>", "focus", "key press|release <X keycode> <X state>", "text <base64 UTF-8>"
// and "cleared"; it reads "clear" on stdin.
// With --recorder it also holds a shortcut recorder, as the settings window does, and shortcuts
// of its own (Ctrl+Alt+Space, Escape, F5). It reads "click", "start" and "stop" for the recorder
// and reports "recording 0|1", "display <base64 UTF-8>", "edited <key code> <modifiers>", and
// "fired <shortcut>" when one of the window's own shortcuts fires.
#include "desktop/ShortcutRecorder.h"
#include "desktop/x11/X11KeyboardLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Reporter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            report(QByteArray("key ") + (event->type() == QEvent::KeyPress ? "press " : "release ")
                   + QByteArray::number(key->nativeScanCode()) + ' ' + QByteArray::number(key->nativeModifiers()));
        } else if (event->type() == QEvent::FocusIn) {
            report("focus");
        }
        return QObject::eventFilter(watched, event);
    }
};

// The recorder with the window's own shortcuts competing for the same keys.
class RecorderHarness {
public:
    explicit RecorderHarness(QWidget& window)
    {
        // As the service does on X11.
        velnora::Shortcut::setFnRoleKey(velnora::FnRoleKeys::rightCtrl);
        velnora::Shortcut::setKeyboardLayout(&m_layout);
        QObject::connect(&m_recorder, &velnora::ShortcutRecorder::recordingChanged,
                         [this] { report(QByteArray("recording ") + (m_recorder.isRecording() ? '1' : '0')); });
        QObject::connect(&m_recorder, &velnora::ShortcutRecorder::displayTextChanged,
                         [this] { report("display " + m_recorder.displayText().toUtf8().toBase64()); });
        QObject::connect(&m_recorder, &velnora::ShortcutRecorder::shortcutEdited, [](const velnora::Shortcut& shortcut) {
            report("edited " + QByteArray::number(shortcut.keyCode) + ' ' + QByteArray::number(shortcut.modifiers));
        });
        for (const char* sequence : {"Ctrl+Alt+Space", "Escape", "F5"}) {
            auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(sequence)), &window);
            shortcut->setContext(Qt::ApplicationShortcut);
            QObject::connect(shortcut, &QShortcut::activated, [sequence] { report(QByteArray("fired ") + sequence); });
        }
    }
    ~RecorderHarness() { velnora::Shortcut::setKeyboardLayout(nullptr); }

    void command(const QByteArray& line)
    {
        if (line == "click")
            m_recorder.click();
        else if (line == "start")
            m_recorder.start();
        else if (line == "stop")
            m_recorder.stop();
    }

private:
    velnora::X11KeyboardLayout m_layout;
    velnora::ShortcutRecorder m_recorder;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit editor;
    Reporter reporter;
    editor.installEventFilter(&reporter);
    QObject::connect(&editor, &QPlainTextEdit::textChanged,
                     [&editor] { report("text " + editor.toPlainText().toUtf8().toBase64()); });
    std::unique_ptr<RecorderHarness> recorder;
    if (QCoreApplication::arguments().contains(QStringLiteral("--recorder")))
        recorder = std::make_unique<RecorderHarness>(editor);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending += QByteArray(buffer, int(length));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "clear") {
                editor.blockSignals(true);
                editor.clear();
                editor.blockSignals(false);
                report("cleared");
            } else if (recorder) {
                recorder->command(line);
            }
        }
    });

    editor.resize(600, 300);
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    report("ready " + QByteArray::number(qulonglong(editor.winId())));
    return app.exec();
}
