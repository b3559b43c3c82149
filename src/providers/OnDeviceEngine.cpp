#include "providers/OnDeviceEngine.h"

#include <QTimer>

namespace velnora {
namespace {

class UnavailableEngine final : public OnDeviceEngine {
public:
    bool isInstalled(LocalModelVariant variant) override { return LocalModelVariants::isInstalled(variant); }
    void transcribe(const QString&, const QString&, LocalModelVariant variant, bool,
                    std::function<void(const SpeechResult&)> done) override
    {
        const SpeechResult result = isInstalled(variant)
            ? SpeechResult::otherFailure(QStringLiteral("The offline recognizer is not available in this build."))
            : SpeechResult::failure(SpeechError::modelMissing());
        QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
    }
    void warmUp(LocalModelVariant) override { }
};

} // namespace

OnDeviceEngine& OnDeviceEngine::unavailable()
{
    static UnavailableEngine engine;
    return engine;
}

} // namespace velnora
