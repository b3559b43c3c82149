/*
 * Plays the user's side of the clipboard in the test session. copy starts the separate clipboard
 * owner program with a caption and a generated PNG, read fetches one type with wl-paste as another
 * application would, and types lists the offered types through a fresh data control connection.
 * Helper processes get the session's environment with this object's own runtime folder. The owner
 * keeps serving until quitOwner or destruction.
 */
#include "UserClipboard.h"

#include "KWinSession.h"
#include "desktop/wayland/DataControlClipboard.h"
#include "support/WaitUntil.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace std::chrono_literals;

namespace velnora::test {

const QByteArray UserClipboard::textType = "text/plain;charset=utf-8";
const QByteArray UserClipboard::imageType = "image/png";

UserClipboard::UserClipboard(const KWinSession& session)
    : m_session(session)
{
    // A fixed image drawn the same way each time, so image() can be compared byte for byte with
    // what the clipboard returns.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter(&image).fillRect(8, 8, 24, 16, Qt::yellow);
    QBuffer buffer(&m_image);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
}

UserClipboard::~UserClipboard() { quitOwner(); }

bool UserClipboard::copy(const QByteArray& text)
{
    // The owner serves exactly m_image's bytes, since the file is written from them.
    const QString imageFile = m_folder.filePath(QStringLiteral("copied.png"));
    QFile file(imageFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_image) != m_image.size())
        return false;
    file.close();
    m_owner.setProcessEnvironment(environment());
    m_owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_owner.start(QStringLiteral(VELNORA_CLIPBOARD_OWNER), {QString::fromUtf8(text), imageFile});
    // The owner's "ready" line comes first; if it exits without one, copy fails. Then the caption
    // must actually be readable.
    return waitUntil([&] { return m_owner.canReadLine() || m_owner.state() == QProcess::NotRunning; })
        && m_owner.readLine() == "ready\n" && waitUntil([&] { return read(textType) == text; });
}

void UserClipboard::quitOwner()
{
    if (m_owner.state() == QProcess::NotRunning)
        return;
    m_owner.terminate();
    m_owner.waitForFinished(5000);
}

// Read as it would be by another application: the test's own clipboard code may be the one
// serving it, so events are processed while wl-paste waits.
QByteArray UserClipboard::read(const QByteArray& type) const
{
    QProcess paste;
    paste.setProcessEnvironment(environment());
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), QString::fromLatin1(type)});
    // Ten seconds at most; a nonzero exit, such as for a type not offered, gives an empty result.
    if (!waitUntil([&] { return paste.state() == QProcess::NotRunning; }, 10s) || paste.exitCode() != 0)
        return {};
    return paste.readAllStandardOutput();
}

// wl-paste waits forever for the clipboard's contents when KWin's clipboard is empty.
QList<QByteArray> UserClipboard::types() const
{
    const auto clipboard = DataControlClipboard::open(m_session.waylandSocket());
    // A non-empty marker when no clipboard connection opens, so an expected empty list does not
    // pass by accident.
    return clipboard ? clipboard->offeredTypes() : QList<QByteArray>{"no clipboard"};
}

QProcessEnvironment UserClipboard::environment() const
{
    QProcessEnvironment environment = m_session.environment();
    // WAYLAND_DISPLAY holds the socket's absolute path, so a different runtime folder still
    // reaches KWin.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
    return environment;
}

} // namespace velnora::test
