// A window with a focused text field for the X11 tests. It reports on stdout, one line each:
// "ready <window id>", "focus", "key press|release <X keycode> <X state>", "text <base64 UTF-8>"
// and "cleared"; it reads "clear" on stdin.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSocketNotifier>

#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit editor;
    Reporter reporter;
    editor.installEventFilter(&reporter);
    QObject::connect(&editor, &QPlainTextEdit::textChanged,
                     [&editor] { report("text " + editor.toPlainText().toUtf8().toBase64()); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&editor, &input] {
        char buffer[256];
        const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        if (QByteArray(buffer, int(length)).contains("clear")) {
            editor.blockSignals(true);
            editor.clear();
            editor.blockSignals(false);
            report("cleared");
        }
    });

    editor.resize(600, 300);
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    report("ready " + QByteArray::number(qulonglong(editor.winId())));
    return app.exec();
}
