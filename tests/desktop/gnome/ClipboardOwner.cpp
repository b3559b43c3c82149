// The user's clipboard for the GNOME tests: an XWayland application that puts text and a PNG image
// on the clipboard, as copying an image with its caption does. It prints "owned" once they are
// there, and for "report" on stdin the clipboard as it is now, whoever owns it:
// "clipboard <base64 text> <base64 image/png>".
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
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

QByteArray picture()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setPixel(1, 1, qRgb(200, 40, 10));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    data->setText(QStringLiteral("the user's own clipboard"));
    data->setData(QStringLiteral("image/png"), picture());
    QGuiApplication::clipboard()->setMimeData(data);
    report("owned");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            input.setEnabled(false);
            QGuiApplication::quit();
            return;
        }
        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        report("clipboard " + (now ? now->text().toUtf8().toBase64() : QByteArray("-")) + ' '
               + (now ? now->data(QStringLiteral("image/png")).toBase64() : QByteArray("-")));
    });
    return app.exec();
}
