/*
 * Adapts the shared LocalTranscriber to the OnDeviceEngine interface by forwarding each call, and
 * adds free functions that warm up or unload that transcriber; install() registers one engine as
 * the shared one.
 */
#include "ondevice/OnDevice.h"

#include "ondevice/LocalTranscriber.h"

namespace velnora {

bool LocalOnDeviceEngine::isInstalled(LocalModelVariant variant) { return m_transcriber.isInstalled(variant); }

OnDeviceEngine::Cancel LocalOnDeviceEngine::transcribe(const QString& fileName, const QString& language,
                                                       LocalModelVariant variant, bool followSpoken,
                                                       std::function<void(const SpeechResult&)> done)
{
    return m_transcriber.transcribe(fileName, language, variant, followSpoken, std::move(done));
}

void LocalOnDeviceEngine::warmUp(LocalModelVariant variant) { m_transcriber.warmUp(variant); }

namespace OnDevice {

void warmUp(LocalModelVariant variant, std::function<void(const whisper::Expected<bool>&)> done)
{
    LocalTranscriber::shared().warmUp(variant, [done = std::move(done)](const whisper::Expected<LocalTranscriber::Kit>& kit) {
        // An empty done still lets the warm-up run; its result is just dropped.
        if (!done)
            return;
        if (kit)
            done(true);
        else
            done(kit.error());
    });
}

void unloadAll() { LocalTranscriber::shared().unload(); }

void install()
{
    // A function-local static, so repeated install() calls register the same engine, which lives
    // until program exit.
    static LocalOnDeviceEngine engine(LocalTranscriber::shared());
    OnDeviceEngine::setShared(&engine);
}

} // namespace OnDevice

} // namespace velnora
