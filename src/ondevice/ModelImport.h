#pragma once

#include "ondevice/ModelVerifier.h"
#include "providers/LocalModelVariant.h"

#include <QString>

#include <functional>
#include <optional>

namespace velnora {

// How far an import's copy has come: bytes of all its files, and the file being copied.
struct ImportProgress {
    qint64 copied = 0;
    qint64 total = 0;
    QString file;
};

// Installs a variant from a checkpoint folder already on disk: copies its checkpoint files
// (the download allow-list, top level only) into a staging folder beside the variant's, loads
// the copy once, marks it complete and only then swaps it in place of the variant's folder.
// An installed model stays untouched until the new one has loaded; a failure removes only the
// staging folder. The variant's own folder cannot be the source.
// The copying runs on a worker thread; `progress` hears of it and `done` gets nothing on success or
// the message, both from the calling thread's event loop. `verifier` must outlive the import.
void importCheckpoint(LocalModelVariant variant, const QString& source, ModelVerifier& verifier,
                      std::function<void(const std::optional<QString>& error)> done,
                      std::function<void(const ImportProgress&)> progress = {});

} // namespace velnora
