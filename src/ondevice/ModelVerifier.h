#pragma once

#include "providers/LocalModelVariant.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velnora {

// Proves that a variant's folder holds a model the on-device recognizer can load.
class ModelVerifier {
public:
    // Nothing on success, otherwise the loader's description of what is wrong.
    using Done = std::function<void(const std::optional<QString>& error)>;

    virtual ~ModelVerifier() = default;
    // Loads the checkpoint in `folder` (the folder of `variant`) without blocking the event
    // loop; calls `done` exactly once, from the event loop of the calling thread.
    virtual void verify(LocalModelVariant variant, const QString& folder, Done done) = 0;

    // Loads the folder with the Whisper engine on a worker thread; the model is released
    // afterwards.
    static std::shared_ptr<ModelVerifier> engine();
};

} // namespace velnora
