#pragma once

#include "providers/LocalModelVariant.h"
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

    // An UnavailableOnDeviceEngine to which no variant counts as installed.
    static OnDeviceEngine& unavailable();

    // The engine of the shared speech service: it passes every call to the engine set with
    // setShared() at the time of the call, or to unavailable() while none is set.
    static OnDeviceEngine& shared();
    // Set at start-up by whoever links the on-device recognizer in (null restores unavailable()).
    static void setShared(OnDeviceEngine* engine);
};

// Until an on-device recognizer is linked in: a missing variant fails as the model being
// missing, an installed one as a recognizer that cannot run.
class UnavailableOnDeviceEngine final : public OnDeviceEngine {
public:
    // Whether a variant's files are on disk: only the on-device side knows where they live.
    using InstalledCheck = std::function<bool(LocalModelVariant)>;

    // Without a check no variant counts as installed.
    explicit UnavailableOnDeviceEngine(InstalledCheck installed = {}) : m_installed(std::move(installed)) { }

    bool isInstalled(LocalModelVariant variant) override { return m_installed && m_installed(variant); }
    Cancel transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                      std::function<void(const SpeechResult&)> done) override;
    void warmUp(LocalModelVariant) override { }

private:
    InstalledCheck m_installed;
};

} // namespace velnora
