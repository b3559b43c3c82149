/*
 * Writes files by creating a hidden file beside the target, writing and fsyncing it, then renaming
 * it over the target, so the old contents stay in place until the new ones are fully on the disk.
 * write builds on createBeside, writeAll and syncAndClose; moveIntoPlace calls syncToDisk before
 * its own rename. After a successful rename the containing folder is synced too. Failures come
 * back as the system's strerror text, and in write any failure after the temporary file exists
 * removes it again.
 */
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velnora::SafeFile {
namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The folder's entry for a renamed file reaches the disk with the folder. A failure here comes
// after the rename, when the new file is already in place, so it is not reported.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(encoded(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A new file beside `path`, hidden and named so that no two writers meet; its descriptor and name.
int createBeside(const QString& path, mode_t mode, QByteArray& name)
{
    const QFileInfo target(path);
    // Up to 100 random names are tried: only a name clash (EEXIST) moves on to the next, any other
    // open failure returns -1 at once with errno still set. O_EXCL makes each created name belong
    // to this writer alone.
    for (int tries = 0; tries < 100; ++tries) {
        name = encoded(target.dir().filePath(u'.' + target.fileName() + u'.'
                                             + QString::number(QRandomGenerator::global()->generate(), 36)));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried; a write of zero bytes is given EIO, so the caller
        // always has an errno to report.
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            if (step == 0)
                errno = EIO;
            return false;
        }
        done += step;
    }
    return true;
}

int syncAndClose(int fd)
{
    int error = 0;
    if (::fsync(fd) != 0)
        error = errno;
    // The fsync error wins over a close error, and a close interrupted by a signal is not counted
    // as a failure.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

std::optional<QString> write(const QString& path, const QByteArray& bytes, Access access)
{
    QString target = path;
    // Following the link leaves the link itself in place, so the rename below replaces the file it
    // points at.
    if (access == Access::shared && QFileInfo(path).isSymLink())
        target = QFileInfo(path).symLinkTarget();
    struct stat existing {};
    // Only a regular file's mode is carried over to the replacement; a missing target or a folder
    // leaves the new file at 0666 less the umask.
    const bool exists = ::stat(encoded(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    QByteArray temporary;
    const int fd = createBeside(target, access == Access::ownerOnly ? 0600 : 0666, temporary);
    if (fd < 0)
        return reason(errno);
    int error = 0;
    // Owner-only whatever the umask says, before any byte is written.
    if (access == Access::ownerOnly && ::fchmod(fd, 0600) != 0)
        error = errno;
    else if (access == Access::shared && exists)
        ::fchmod(fd, existing.st_mode & 07777);
    if (error == 0 && !writeAll(fd, bytes))
        error = errno;
    // On an earlier failure the descriptor is closed without a sync, since its error is already
    // recorded.
    if (error != 0) {
        ::close(fd);
    } else {
        error = syncAndClose(fd);
    }
    if (error == 0 && ::rename(temporary.constData(), encoded(target).constData()) != 0)
        error = errno;
    // The temporary file goes on any failure, so only the untouched original remains at the
    // target.
    if (error != 0) {
        ::unlink(temporary.constData());
        return reason(error);
    }
    syncFolderOf(target);
    return std::nullopt;
}

std::optional<QString> syncToDisk(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return reason(errno);
    if (const int error = syncAndClose(fd))
        return reason(error);
    return std::nullopt;
}

std::optional<QString> moveIntoPlace(const QString& from, const QString& to)
{
    // Syncing first means the rename can never put a file whose bytes are not yet on the disk in
    // the place of the old one.
    if (auto error = syncToDisk(from))
        return error;
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0)
        return reason(errno);
    syncFolderOf(to);
    return std::nullopt;
}

} // namespace velnora::SafeFile
