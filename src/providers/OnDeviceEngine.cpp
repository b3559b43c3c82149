/*
 * Routes on-device transcription through one process-wide entry point. shared() returns a
 * forwarder that looks up the registered engine on every call, so setShared() takes effect even
 * for callers that fetched shared() earlier. While nothing is registered, calls land on
 * unavailable(), whose default-built instance counts no variant as installed.
 */
#include "providers/OnDeviceEngine.h"

#include <QTimer>

namespace velnora {

OnDeviceEngine::Cancel UnavailableOnDeviceEngine::transcribe(const QString&, const QString&, LocalModelVariant variant, bool,
                                                             std::function<void(const SpeechResult&)> done)
{
    const SpeechResult result = isInstalled(variant)
        ? SpeechResult::otherFailure(QStringLiteral("The offline recognizer is not available in this build."))
        : SpeechResult::failure(SpeechError::modelMissing());
    // The result goes out through a zero-delay timer, so `done` runs from the event loop after
    // transcribe() has returned, never inside it. The empty Cancel says there is nothing to stop.
    QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
    return {};
}

namespace {

OnDeviceEngine* registered = nullptr;

class SharedEngine final : public OnDeviceEngine {
public:
    bool isInstalled(LocalModelVariant variant) override { return target().isInstalled(variant); }
    Cancel transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                      std::function<void(const SpeechResult&)> done) override
    {
        return target().transcribe(fileName, language, variant, followSpoken, std::move(done));
    }
    void warmUp(LocalModelVariant variant) override { target().warmUp(variant); }

private:
    static OnDeviceEngine& target() { return registered ? *registered : unavailable(); }
};

} // namespace

OnDeviceEngine& OnDeviceEngine::unavailable()
{
    static UnavailableOnDeviceEngine engine;
    return engine;
}

OnDeviceEngine& OnDeviceEngine::shared()
{
    static SharedEngine engine;
    return engine;
}

void OnDeviceEngine::setShared(OnDeviceEngine* engine) { registered = engine; }

} // namespace velnora
