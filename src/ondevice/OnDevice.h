#pragma once

#include "ondevice/whisper/Result.h"
#include "providers/LocalModelVariant.h"
#include "providers/OnDeviceEngine.h"

#include <functional>

namespace velnora {

class LocalTranscriber;

// The speech service's on-device engine, served by a LocalTranscriber.
class LocalOnDeviceEngine final : public OnDeviceEngine {
public:
    explicit LocalOnDeviceEngine(LocalTranscriber& transcriber) : m_transcriber(transcriber) { }

    bool isInstalled(LocalModelVariant variant) override;
    Cancel transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                      std::function<void(const SpeechResult&)> done) override;
    // Loads the variant in the background; the outcome is not reported.
    void warmUp(LocalModelVariant variant) override;

private:
    LocalTranscriber& m_transcriber;
};

// For callers that only warm up or release the shared transcriber's model.
namespace OnDevice {

// Loads `variant` (without testing its completion marker) and reports true once it is
// loaded, or the load error. From the event loop.
void warmUp(LocalModelVariant variant, std::function<void(const whisper::Expected<bool>&)> done);
// Releases the loaded model now.
void unloadAll();
// Makes the speech service transcribe `local` takes with the shared transcriber. Call once
// at start-up, before the first on-device take.
void install();

} // namespace OnDevice

} // namespace velnora
