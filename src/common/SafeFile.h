#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files written so that a failure never costs what was there before. Qt's QSaveFile is not
// enough on its own: Qt 6.4 renames a file whose final flush failed (a full disk) over the
// original, leaving it empty.
namespace velnora::SafeFile {

enum class Access {
    // Anyone the folder and umask allow may read it; a file already in place keeps its mode,
    // and a link in its place is followed, so the file it points at is the one replaced.
    shared,
    // Readable by the owner only from its first byte; a link in its place is itself replaced.
    ownerOnly,
};

// Replaces the file at `path` with `bytes` in one step: written beside it, every write, the
// flush to the disk and the close checked, then renamed over it. Nothing when it was saved,
// otherwise the system's reason ("No space left on device"), with the file as it was before.
std::optional<QString> write(const QString& path, const QByteArray& bytes, Access access = Access::shared);

// Puts the finished file `from` at `to` (on the same file system) in one step, once its bytes
// are on the disk; whatever was at `to` is replaced only then. The reason when it could not.
std::optional<QString> moveIntoPlace(const QString& from, const QString& to);

// Waits until the bytes of the file at `path` are on the disk; the reason when they are not.
std::optional<QString> syncToDisk(const QString& path);

} // namespace velnora::SafeFile
