/*
 * Opens or creates the lock file with owner-only permissions and tries a non-blocking exclusive
 * flock on it. The open descriptor carries the lock until the destructor closes it.
 */
#include "core/shell/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velnora {

InstanceLock::InstanceLock(const QString& path)
{
    // O_NOFOLLOW refuses a symbolic link at the path; O_CLOEXEC keeps launched programs from
    // inheriting the descriptor and with it the lock.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        return;
    }
    // EWOULDBLOCK means another process holds the lock, so the error stays empty.
    if (errno != EWOULDBLOCK)
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::defaultPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The user id keeps users apart where the temporary folder is shared; for example, uid 1000
    // gives velnora-1000.lock.
    return QDir(folder).filePath(QStringLiteral("velnora-%1.lock").arg(::getuid()));
}

} // namespace velnora
