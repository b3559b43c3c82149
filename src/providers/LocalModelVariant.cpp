#include "providers/LocalModelVariant.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velnora::LocalModelVariants {

const QList<LocalModelVariant>& all()
{
    static const QList<LocalModelVariant> variants{LocalModelVariant::turbo, LocalModelVariant::accurate};
    return variants;
}

QString raw(LocalModelVariant variant)
{
    return variant == LocalModelVariant::turbo ? QStringLiteral("turbo") : QStringLiteral("accurate");
}

std::optional<LocalModelVariant> fromRaw(const QString& text)
{
    for (LocalModelVariant variant : all()) {
        if (raw(variant) == text)
            return variant;
    }
    return std::nullopt;
}

QString folderName(LocalModelVariant variant)
{
    return variant == LocalModelVariant::turbo ? QStringLiteral("openai_whisper-large-v3-v20240930_turbo")
                                               : QStringLiteral("openai_whisper-large-v3");
}

QString folder(LocalModelVariant variant)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Velnora/Models/") + folderName(variant));
}

bool isInstalled(LocalModelVariant variant)
{
    return QFileInfo::exists(QDir(folder(variant)).filePath(QStringLiteral(".complete")));
}

} // namespace velnora::LocalModelVariants
