#pragma once

#include "ondevice/LocalModelVariant.h"
#include "providers/SpeechError.h"

#include <QString>

#include <functional>

namespace velnora {

// Where the on-device transcriber plugs into the speech service.
class OnDeviceEngine {
public:
    // Ends a running transcription as cancelled (on the main thread); empty when it cannot be cancelled.
    using Cancel = std::function<void()>;

    virtual ~OnDeviceEngine() = default;

    virtual bool isInstalled(LocalModelVariant variant) = 0;
    // Calls `done` once, from the event loop.
    virtual Cancel transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                              std::function<void(const SpeechResult&)> done) = 0;
    virtual void warmUp(LocalModelVariant variant) = 0;

    // Until an on-device recognizer is linked in: a missing variant fails as the model
    // being missing, an installed one as a recognizer that cannot run.
    static OnDeviceEngine& unavailable();

    // The engine of the shared speech service: it passes every call to the engine set with
    // setShared() at the time of the call, or to unavailable() while none is set.
    static OnDeviceEngine& shared();
    // Set at start-up by whoever links the on-device recognizer in (null restores unavailable()).
    static void setShared(OnDeviceEngine* engine);
};

} // namespace velnora
