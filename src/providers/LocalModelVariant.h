#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velnora {

// The two on-device model variants. Only what the provider settings and the speech service
// need lives here; the on-device subsystem owns the rest of their facts.
enum class LocalModelVariant { turbo, accurate };

namespace LocalModelVariants {

const QList<LocalModelVariant>& all();
QString raw(LocalModelVariant variant);
std::optional<LocalModelVariant> fromRaw(const QString& text);
QString folderName(LocalModelVariant variant);
// $XDG_DATA_HOME/Velnora/Models/<folderName>
QString folder(LocalModelVariant variant);
// Installed exactly when the ".complete" marker exists in the variant's folder.
bool isInstalled(LocalModelVariant variant);

} // namespace LocalModelVariants

} // namespace velnora
