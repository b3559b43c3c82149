// The application the user last copied from: puts a text and an image on the Wayland clipboard
// and serves them until it is stopped, as a program that copied an image with a caption would.
// Usage: kwin_clipboard_owner TEXT IMAGE.png (WAYLAND_DISPLAY names the compositor); prints "ready"
// once the clipboard holds both.
#include "desktop/wayland/DataControlClipboard.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile image(QFile::decodeName(argv[2]));
    auto clipboard = velnora::DataControlClipboard::open();
    if (!image.open(QIODevice::ReadOnly) || !clipboard)
        return 1;
    const QByteArray text(argv[1]);
    clipboard->hold({{"text/plain;charset=utf-8", text}, {"text/plain", text}, {"image/png", image.readAll()}});
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
