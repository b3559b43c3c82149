#include "ondevice/ModelImport.h"

#include "common/Log.h"
#include "common/SafeFile.h"
#include "ondevice/LocalModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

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

// Copies one file in pieces, telling `report` of the bytes copied so far.
std::optional<QString> copyFile(const QString& from, const QString& to, const QString& name,
                                const std::function<void(qint64 bytes)>& report)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read %1: %2").arg(name, in.errorString());
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not save %1: %2").arg(name, out.errorString());
    constexpr qint64 piece = 4 * 1024 * 1024;
    qint64 copied = 0;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(piece);
        if (bytes.isEmpty() && in.error() != QFile::NoError)
            return QStringLiteral("Could not read %1: %2").arg(name, in.errorString());
        if (out.write(bytes) != bytes.size())
            return QStringLiteral("Could not save %1: %2").arg(name, out.errorString());
        copied += bytes.size();
        report(copied);
    }
    if (!out.flush())
        return QStringLiteral("Could not save %1: %2").arg(name, out.errorString());
    // On the disk before the model is marked complete and swapped in.
    out.close();
    if (const auto failure = SafeFile::syncToDisk(to))
        return QStringLiteral("Could not save %1: %2").arg(name, *failure);
    return std::nullopt;
}

// Copies the checkpoint files of `source` into a fresh staging folder; the message of a failure.
// Runs on a worker thread.
std::optional<QString> stageCheckpoint(LocalModelVariant variant, const QString& source,
                                       const std::function<void(const ImportProgress&)>& progress)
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
    ImportProgress figures;
    for (const QString& name : present)
        figures.total += QFileInfo(from.filePath(name)).size();
    progress(figures);
    for (const QString& name : present) {
        const qint64 before = figures.copied;
        figures.file = name;
        const auto error = copyFile(from.filePath(name), QDir(staging).filePath(name), name, [&](qint64 bytes) {
            figures.copied = before + bytes;
            progress(figures);
        });
        if (error)
            return error;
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

// Loads the staged copy, marks it complete and swaps it in; `finish` gets the outcome.
void verifyStaged(LocalModelVariant variant, ModelVerifier& verifier, const std::function<void(const std::optional<QString>&)>& finish)
{
    verifier.verify(variant, stagingFolder(variant), [variant, finish](const std::optional<QString>& error) {
        if (error) {
            finish(QStringLiteral("The model in the folder would not load: ") + *error);
            return;
        }
        const QString marker = QDir(stagingFolder(variant)).filePath(QFileInfo(LocalModel::completionMarker(variant)).fileName());
        if (const auto failure = SafeFile::write(marker, {})) {
            finish(QStringLiteral("Could not save .complete: ") + *failure);
            return;
        }
        finish(swapIn(variant));
    });
}

} // namespace

void importCheckpoint(LocalModelVariant variant, const QString& source, ModelVerifier& verifier,
                      std::function<void(const std::optional<QString>& error)> done,
                      std::function<void(const ImportProgress&)> progress)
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
    // Progress and the outcome come back through one object on this thread, so they arrive in order.
    auto* context = new QObject;
    const auto report = [context, progress](const ImportProgress& figures) {
        if (progress)
            QMetaObject::invokeMethod(context, [progress, figures] { progress(figures); }, Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([context, variant, source, report, finish, &verifier] {
        const auto error = stageCheckpoint(variant, source, report);
        QMetaObject::invokeMethod(context, [context, variant, error, finish, &verifier] {
            context->deleteLater();
            if (error)
                finish(error);
            else
                verifyStaged(variant, verifier, finish);
        }, Qt::QueuedConnection);
    });
}

} // namespace velnora
