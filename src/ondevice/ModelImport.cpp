#include "ondevice/ModelImport.h"

#include "common/Log.h"
#include "ondevice/LocalModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace velnora {
namespace {

// Copies the checkpoint files of `source` into the variant's folder; the message of a failure.
std::optional<QString> copyCheckpoint(LocalModelVariant variant, const QString& source)
{
    const QDir from(source);
    if (!from.exists())
        return QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(source));
    QStringList present;
    for (const QString& name : LocalModel::checkpointFiles()) {
        if (QFileInfo(from.filePath(name)).isFile())
            present.append(name);
    }
    if (!present.contains(QStringLiteral("config.json")) || !present.contains(QStringLiteral("model.safetensors")))
        return QStringLiteral("%1 holds no Whisper checkpoint (config.json and model.safetensors).")
            .arg(QDir::toNativeSeparators(source));

    const QString folder = LocalModel::folder(variant);
    LocalModel::remove(variant);
    if (!QDir().mkpath(folder))
        return QStringLiteral("Could not create %1.").arg(QDir::toNativeSeparators(folder));
    for (const QString& name : present) {
        QFile file(from.filePath(name));
        if (!file.copy(QDir(folder).filePath(name)))
            return QStringLiteral("Could not save %1: %2").arg(name, file.errorString());
    }
    return std::nullopt;
}

} // namespace

void importCheckpoint(LocalModelVariant variant, const QString& source, ModelVerifier& verifier,
                      std::function<void(const std::optional<QString>& error)> done)
{
    const auto finish = [variant, done](const std::optional<QString>& error) {
        if (error) {
            QDir(LocalModel::folder(variant)).removeRecursively();
            log::error(QStringLiteral("Importing model %1 failed: %2").arg(LocalModelVariants::raw(variant), *error));
        } else {
            log::info(QStringLiteral("Model %1 imported").arg(LocalModelVariants::raw(variant)));
        }
        done(error);
    };
    if (const auto error = copyCheckpoint(variant, source)) {
        QTimer::singleShot(0, [finish, error] { finish(error); });
        return;
    }
    verifier.verify(variant, LocalModel::folder(variant), [variant, finish](const std::optional<QString>& error) {
        if (error) {
            finish(QStringLiteral("The model in the folder would not load: ") + *error);
            return;
        }
        QFile marker(LocalModel::completionMarker(variant));
        if (!marker.open(QIODevice::WriteOnly)) {
            finish(QStringLiteral("Could not save .complete: ") + marker.errorString());
            return;
        }
        finish(std::nullopt);
    });
}

} // namespace velnora
