#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velnora {

// The two on-device Whisper variants, in the order they are offered.
enum class LocalModelVariant { turbo, accurate };

// The constant facts of each variant.
namespace LocalModelVariants {

const QList<LocalModelVariant>& all();
// "turbo" or "accurate": the stored and displayed identifier (also its id).
QString raw(LocalModelVariant variant);
std::optional<LocalModelVariant> fromRaw(const QString& text);

// The variant's folder inside its repository: empty, since each variant has a repository of
// its own whose root holds the checkpoint.
QString repoPath(LocalModelVariant variant);
// The name of the variant's folder on disk.
QString folderName(LocalModelVariant variant);
QString displayName(LocalModelVariant variant); // "large-v3-turbo"
QString title(LocalModelVariant variant);       // "Whisper large-v3-turbo"
QString detail(LocalModelVariant variant);
int languageCount(LocalModelVariant variant);
QString approximateSize(LocalModelVariant variant); // "1.6 GB"

} // namespace LocalModelVariants

} // namespace velnora
