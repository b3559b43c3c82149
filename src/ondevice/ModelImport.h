#pragma once

#include "ondevice/LocalModelVariant.h"
#include "ondevice/ModelVerifier.h"

#include <QString>

#include <functional>
#include <optional>

namespace velnora {

// Installs a variant from a checkpoint folder already on disk: copies its checkpoint files
// (the download allow-list, top level only) into the variant's folder, loads the copy once
// and writes the completion marker. On any failure the variant's folder is removed again.
// `done` gets nothing on success or the message, from the event loop.
void importCheckpoint(LocalModelVariant variant, const QString& source, ModelVerifier& verifier,
                      std::function<void(const std::optional<QString>& error)> done);

} // namespace velnora
