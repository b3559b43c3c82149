/*
 * Provides the engine-backed ModelVerifier: each verify loads the folder with the Whisper engine
 * through inBackground and hands the outcome to done; the variant argument is not used.
 */
#include "ondevice/ModelVerifier.h"

#include "ondevice/Background.h"
#include "ondevice/whisper/Model.h"

namespace velnora {
namespace {

class EngineVerifier final : public ModelVerifier {
public:
    void verify(LocalModelVariant, const QString& folder, Done done) override
    {
        inBackground(
            [folder]() -> std::optional<QString> {
                // The model is released as soon as it has loaded.
                const auto model = whisper::Model::load(folder);
                // A failed load passes the loader's message to done; success passes nothing.
                if (!model)
                    return model.error().message;
                return std::nullopt;
            },
            std::move(done));
    }
};

} // namespace

std::shared_ptr<ModelVerifier> ModelVerifier::engine() { return std::make_shared<EngineVerifier>(); }

} // namespace velnora
