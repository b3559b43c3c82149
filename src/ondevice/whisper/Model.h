#pragma once

#include "ondevice/whisper/Decoding.h"
#include "ondevice/whisper/Kernels.h"
#include "ondevice/whisper/LogitScreen.h"
#include "ondevice/whisper/NarrowKernels.h"
#include "ondevice/whisper/Result.h"
#include "ondevice/whisper/SafeTensors.h"
#include "ondevice/whisper/Tokenizer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace velnora::whisper {

// The dimensions of a Hugging Face Whisper checkpoint (config.json).
struct ModelConfig {
    int dModel = 0;
    int encoderLayers = 0;
    int decoderLayers = 0;
    int encoderHeads = 0;
    int decoderHeads = 0;
    int encoderFfn = 0;
    int decoderFfn = 0;
    int melBins = 0;
    int vocabSize = 0;
    int sourcePositions = 0; // encoder positions (1500 for 30 s)
    int targetPositions = 0; // decoder token context (448)

    static Expected<ModelConfig> fromJson(const QByteArray& json);
};

// The arithmetic of the encoder's and decoder's linear layers (attention, layer norms and the
// output projection are computed in float either way). Narrowed weights are made at load and the
// checkpoint's copy of them is let go.
enum class Precision { Exact, Int8, BFloat16 };
const char* precisionName(Precision precision);
// The narrow precision the fast setting uses, or Exact where this processor has no instructions
// that make it faster than float.
Precision fastPrecision();

// A loaded Whisper checkpoint: config.json, model.safetensors (F32, F16 or BF16, memory-mapped)
// and the tokenizer files. Immutable once loaded; any number of sessions may use it, one
// thread each.
class Model final : public Recognizer, public std::enable_shared_from_this<Model> {
public:
    static Expected<std::shared_ptr<Model>> load(const QString& folder, Precision precision = Precision::Exact);
    ~Model() override;

    const ModelConfig& config() const { return m_config; }
    Precision precision() const { return m_precision; }
    const Tokenizer* tokenizer() const override { return &*m_tokenizer; }
    int melBins() const override { return m_config.melBins; }
    int textContext() const override { return m_config.targetPositions; }

    // The audio encoder: a mel window (melBins × frames, frames ≤ 2·sourcePositions) to
    // (frames/2) × dModel states, row major. Empty when cancelled.
    std::vector<float> encode(const LogMel& window, const std::atomic<bool>* cancel = nullptr) const;
    // A decoder over encoder states from encode().
    std::unique_ptr<DecoderSession> openDecoder(const std::vector<float>& encoded) const;
    std::unique_ptr<DecoderSession> startWindow(const LogMel& window, const std::atomic<bool>* cancel) override;

    struct Linear {
        Matrix weight; // no data when narrowed
        std::vector<float> bias; // empty: no bias
        std::optional<NarrowMatrix> narrowed;
        void apply(const float* x, int64_t n, float* y) const;
        void apply(const NarrowRows& x, float* y) const;
    };
    struct Norm {
        std::vector<float> gamma;
        std::vector<float> beta;
        void apply(const float* x, int64_t n, float* y) const;
    };
    struct Attention {
        Linear q, k, v, out;
    };
    struct EncoderLayer {
        Norm attentionNorm;
        Attention attention;
        Norm mlpNorm;
        Linear fc1, fc2;
    };
    struct DecoderLayer {
        Norm selfNorm;
        Attention self;
        Norm crossNorm;
        Attention cross;
        Norm mlpNorm;
        Linear fc1, fc2;
    };

private:
    friend class ModelDecoderSession;
    friend class WeightLoader;
    Model() = default;

    ModelConfig m_config;
    Precision m_precision = Precision::Exact;
    std::optional<Tokenizer> m_tokenizer;
    std::unique_ptr<SafeTensorsFile> m_file;
    Linear m_conv1, m_conv2;
    std::vector<float> m_encoderPositions;
    std::vector<EncoderLayer> m_encoderLayers;
    Norm m_encoderNorm;
    Matrix m_tokenEmbedding;
    std::vector<float> m_decoderPositions;
    std::vector<DecoderLayer> m_decoderLayers;
    Norm m_decoderNorm;
    Matrix m_outputProjection;
    std::unique_ptr<LogitScreen> m_logitScreen; // null: every logit is computed exactly
};

// Whisper's sinusoidal encoder positions: positions × channels, sines then cosines.
std::vector<float> sinusoidalPositions(int positions, int channels);

} // namespace velnora::whisper
