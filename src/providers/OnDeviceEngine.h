#pragma once

#include "providers/LocalModelVariant.h"
#include "providers/SpeechError.h"

#include <QString>

#include <functional>

namespace velnora {

// Where the on-device transcriber plugs into the speech service.
class OnDeviceEngine {
public:
    virtual ~OnDeviceEngine() = default;

    virtual bool isInstalled(LocalModelVariant variant) = 0;
    // Calls `done` once, from the event loop.
    virtual void transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                            std::function<void(const SpeechResult&)> done) = 0;
    virtual void warmUp(LocalModelVariant variant) = 0;

    // Until an on-device recognizer is linked in: a missing variant fails as the model
    // being missing, an installed one as a recognizer that cannot run.
    static OnDeviceEngine& unavailable();
};

} // namespace velnora
