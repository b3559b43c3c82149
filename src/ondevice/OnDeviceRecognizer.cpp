/*
 * Adapts a loaded Whisper model to the OnDeviceRecognizer interface. loadWhisperRecognizer loads
 * the checkpoint from the configured folder at the requested precision and wraps it. Each
 * transcribe call then reads the take file into 16 kHz samples and hands them to the shared
 * whisper::transcribe loop.
 */
#include "ondevice/OnDeviceRecognizer.h"

#include "ondevice/TakeAudio.h"
#include "ondevice/whisper/Model.h"

namespace velnora {
namespace {

class WhisperRecognizer final : public OnDeviceRecognizer {
public:
    explicit WhisperRecognizer(std::shared_ptr<whisper::Model> model) : m_model(std::move(model)) { }

    const whisper::Tokenizer* tokenizer() const override { return m_model->tokenizer(); }
    int textContext() const override { return m_model->textContext(); }

    whisper::Expected<std::vector<whisper::Segment>> transcribe(
        const QString& path, const whisper::DecodingOptions& options, const std::atomic<bool>* cancel) override
    {
        // A file that cannot be read fails here, before the model does any work.
        auto samples = readTakeSamples(path);
        if (!samples)
            return samples.error();
        return whisper::transcribe(*m_model, *samples, options, cancel);
    }

private:
    std::shared_ptr<whisper::Model> m_model;
};

} // namespace

whisper::Expected<std::shared_ptr<OnDeviceRecognizer>> loadWhisperRecognizer(const RecognizerConfiguration& configuration)
{
    if (configuration.download || !configuration.load)
        return whisper::makeError(QStringLiteral("The on-device recognizer only loads models that are already on disk"));
    auto model = whisper::Model::load(configuration.modelFolder,
        configuration.exact ? whisper::Precision::Exact : whisper::fastPrecision());
    if (!model)
        return model.error();
    // Converts the concrete pointer to the interface type that RecognizerLoader returns.
    return std::shared_ptr<OnDeviceRecognizer>(std::make_shared<WhisperRecognizer>(std::move(*model)));
}

} // namespace velnora
