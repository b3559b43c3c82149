#include "ondevice/ModelImport.h"

#include "common/Log.h"
#include "ondevice/LocalModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace velnora {
namespace {

// Beside the variant's folder, on the same file system, so the swap is a rename.
QString stagingFolder(LocalModelVariant variant)
{
    return QDir(LocalModel::baseDirectory()).filePath(u'.' + LocalModelVariants::folderName(variant) + QStringLiteral(".import"));
}

// True when `path` is the variant's folder or lies inside it (or inside the staging folder).
bool isInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !canonicalPath.isEmpty()
           && (canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + u'/'));
}

// Copies the checkpoint files of `source` into a fresh staging folder; the message of a failure.
std::optional<QString> stageCheckpoint(LocalModelVariant variant, const QString& source)
{
    const QDir from(source);
    if (!from.exists())
        return QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(source));
    if (isInside(source, LocalModel::folder(variant)) || isInside(source, stagingFolder(variant)))
        return QStringLiteral("%1 is where %2 is installed; import from a copy kept elsewhere.")
            .arg(QDir::toNativeSeparators(source), LocalModelVariants::title(variant));
    QStringList present;
    for (const QString& name : LocalModel::checkpointFiles()) {
        if (QFileInfo(from.filePath(name)).isFile())
            present.append(name);
    }
    if (!present.contains(QStringLiteral("config.json")) || !present.contains(QStringLiteral("model.safetensors")))
        return QStringLiteral("%1 holds no Whisper checkpoint (config.json and model.safetensors).")
            .arg(QDir::toNativeSeparators(source));

    const QString staging = stagingFolder(variant);
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return QStringLiteral("Could not create %1.").arg(QDir::toNativeSeparators(staging));
    for (const QString& name : present) {
        QFile file(from.filePath(name));
        if (!file.copy(QDir(staging).filePath(name)))
            return QStringLiteral("Could not save %1: %2").arg(name, file.errorString());
    }
    return std::nullopt;
}

// Puts the verified staging folder in the variant's place in one step: an installed model is
// exchanged with it, so at every moment one complete model sits at the variant's folder.
std::optional<QString> swapIn(LocalModelVariant variant)
{
    const QByteArray staging = QFile::encodeName(stagingFolder(variant));
    const QByteArray folder = QFile::encodeName(LocalModel::folder(variant));
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE) == 0) {
        // The staging folder now holds the previous model.
        QDir(stagingFolder(variant)).removeRecursively();
        return std::nullopt;
    }
    if (errno == ENOENT && ::rename(staging.constData(), folder.constData()) == 0)
        return std::nullopt;
    return QStringLiteral("Could not move the model into %1: %2")
        .arg(QDir::toNativeSeparators(LocalModel::folder(variant)), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void importCheckpoint(LocalModelVariant variant, const QString& source, ModelVerifier& verifier,
                      std::function<void(const std::optional<QString>& error)> done)
{
    const auto finish = [variant, done](const std::optional<QString>& error) {
        if (error) {
            QDir(stagingFolder(variant)).removeRecursively();
            log::error(QStringLiteral("Importing model %1 failed: %2").arg(LocalModelVariants::raw(variant), *error));
        } else {
            log::info(QStringLiteral("Model %1 imported").arg(LocalModelVariants::raw(variant)));
        }
        done(error);
    };
    if (const auto error = stageCheckpoint(variant, source)) {
        QTimer::singleShot(0, [finish, error] { finish(error); });
        return;
    }
    verifier.verify(variant, stagingFolder(variant), [variant, finish](const std::optional<QString>& error) {
        if (error) {
            finish(QStringLiteral("The model in the folder would not load: ") + *error);
            return;
        }
        QFile marker(QDir(stagingFolder(variant)).filePath(QFileInfo(LocalModel::completionMarker(variant)).fileName()));
        if (!marker.open(QIODevice::WriteOnly)) {
            finish(QStringLiteral("Could not save .complete: ") + marker.errorString());
            return;
        }
        marker.close();
        finish(swapIn(variant));
    });
}

} // namespace velnora
