/*
 * Deletes leftover take files from a folder. A glob on the recorder's prefix narrows the listing;
 * a full-name pattern and an lstat check on type and owner then pick the files. Only successful
 * unlinks are counted.
 */
#include "core/audio/LeftoverTakes.h"

#include "core/audio/AudioRecorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace velnora {

int removeLeftoverTakes(const QString& directory)
{
    static const QRegularExpression takeName(
        QStringLiteral("^%1[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.flac$")
            .arg(QRegularExpression::escape(AudioRecorder::fileNamePrefix())));
    const QDir folder(directory);
    int removed = 0;
    // System and Hidden also list dotfiles and entries such as broken links, which the checks
    // below then judge.
    for (const QString& name : folder.entryList({AudioRecorder::fileNamePrefix() + u'*'}, QDir::Files | QDir::System | QDir::Hidden)) {
        if (!takeName.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status = {};
        // lstat: a link named like a take is not ours to follow or remove.
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())
            continue;
        removed += ::unlink(path.constData()) == 0 ? 1 : 0;
    }
    return removed;
}

} // namespace velnora
