/*
 * Loads a Whisper-style encoder-decoder from a folder holding config.json, a tokenizer and
 * model.safetensors, then turns log-mel windows into encoder states and opens decoder sessions
 * over them. ModelConfig::fromJson checks the sizes, and WeightLoader looks up each tensor by name
 * and exact shape, narrowing linear weights when asked and keeping only the first problem so that
 * load reports it after every lookup. encode runs two convolutions, done as matrix products, and
 * then the encoder layers. ModelDecoderSession projects each layer's cross-attention keys and
 * values once, then grows a self-attention cache as tokens are fed. The model owns the mapped
 * file, so every tensor view stays valid while any session holds the shared model.
 */
#include "ondevice/whisper/Model.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ondevice/whisper/Blas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace velnora::whisper {

// Each required key must be a whole number in [1, 1e7]. A bad key yields the placeholder 1 so the
// remaining reads go on, and only the first message is kept. For example, "d_model": 512.5 fails
// the floor test and gives "d_model is not a positive integer".
Expected<ModelConfig> ModelConfig::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return makeError(QStringLiteral("config.json is not valid JSON: %1").arg(parseError.errorString()));
    const QJsonObject object = doc.object();
    QString problem;
    // A fallback of -1 marks the key as required. A fallback applies only when the key is absent;
    // a present but invalid value is still an error.
    auto read = [&](const char* key, int fallback = -1) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() && fallback >= 0)
            return fallback;
        // Non-numeric values become -1 here, so they fail the range test even before isDouble is
        // checked.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 1 || number > 1e7 || number != std::floor(number)) {
            if (problem.isEmpty())
                problem = value.isUndefined() ? QStringLiteral("config.json: %1 is missing").arg(QLatin1String(key))
                                              : QStringLiteral("config.json: %1 is not a positive integer").arg(QLatin1String(key));
            return 1;
        }
        return int(number);
    };
    ModelConfig c;
    c.dModel = read("d_model");
    c.encoderLayers = read("encoder_layers");
    c.decoderLayers = read("decoder_layers");
    c.encoderHeads = read("encoder_attention_heads");
    c.decoderHeads = read("decoder_attention_heads");
    c.melBins = read("num_mel_bins");
    c.vocabSize = read("vocab_size");
    c.sourcePositions = read("max_source_positions");
    c.targetPositions = read("max_target_positions");
    // The feed-forward widths are optional and default to four times d_model, e.g. 384 gives 1536.
    c.encoderFfn = read("encoder_ffn_dim", 4 * c.dModel);
    c.decoderFfn = read("decoder_ffn_dim", 4 * c.dModel);
    if (!problem.isEmpty())
        return makeError(problem);
    // Heads must split d_model evenly. For example, 384 with 6 heads gives 64-wide heads, while
    // 384 with 5 heads is rejected.
    if (c.dModel % c.encoderHeads != 0 || c.dModel % c.decoderHeads != 0)
        return makeError(QStringLiteral("config.json: d_model %1 does not split into the attention heads").arg(c.dModel));
    if (c.melBins != 80 && c.melBins != 128)
        return makeError(QStringLiteral("config.json: num_mel_bins must be 80 or 128, not %1").arg(c.melBins));
    // conv2 has stride 2, so a full window of kWindowFrames (3000) frames gives 1500 positions,
    // and the config must say exactly that.
    if (c.sourcePositions * 2 != kWindowFrames)
        return makeError(QStringLiteral("config.json: max_source_positions must be %1 for 30-second windows").arg(kWindowFrames / 2));
    return c;
}

// Each row holds `half` sines followed by `half` cosines, at frequencies
// exp(-i·log(10000)/(half−1)). With 384 channels, half is 192 and channel 0 is sin(p). An odd
// channel count leaves the last column at zero, and max(1, …) keeps half = 1 from dividing by
// zero.
std::vector<float> sinusoidalPositions(int positions, int channels)
{
    const int half = channels / 2;
    std::vector<float> table(size_t(positions) * size_t(channels), 0.0f);
    const double increment = std::log(10000.0) / double(std::max(1, half - 1));
    for (int p = 0; p < positions; ++p) {
        for (int i = 0; i < half; ++i) {
            // float32 like the reference: inv_timescale and the product are rounded to float
            const float inverse = float(std::exp(-increment * i));
            const float angle = float(p) * inverse;
            table[size_t(p) * channels + i] = std::sin(angle);
            table[size_t(p) * channels + half + i] = std::cos(angle);
        }
    }
    return table;
}

const char* precisionName(Precision precision)
{
    switch (precision) {
    case Precision::Exact:
        return "float";
    case Precision::Int8:
        return "int8";
    case Precision::BFloat16:
        return "bfloat16";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Never yields BFloat16: Int8 is chosen only on the three listed instruction sets, otherwise full
// float.
Precision fastPrecision()
{
    // 8-bit products beat bfloat16 ones (about twice the products per instruction) and, below VNNI,
    // no longer beat float.
    const Isa isa = bestIsa(NarrowType::Int8);
    return isa == Isa::AvxVnni || isa == Isa::Avx512Vnni || isa == Isa::Avx512Bf16 ? Precision::Int8 : Precision::Exact;
}

// Finds, checks and converts the checkpoint's tensors; remembers the first problem.
class WeightLoader {
public:
    // Holds a reference to the file, which must outlive the loader; in load the model owns it.
    WeightLoader(const SafeTensorsFile& file, Precision precision) : m_file(file), m_precision(precision) {}

    QString problem;

    // A missing "model."-prefixed name is retried without the prefix. `optional` silences only a
    // missing tensor; a shape mismatch is always reported, and it yields null just like a missing
    // tensor.
    const TensorView* tensor(const std::string& name, std::vector<int64_t> shape, bool optional = false)
    {
        const TensorView* view = m_file.find(name);
        if (!view && name.starts_with("model."))
            view = m_file.find(name.substr(6)); // saved from the bare model, without the "model." prefix
        if (!view) {
            if (!optional && problem.isEmpty())
                problem = QStringLiteral("model.safetensors lacks the tensor %1").arg(QString::fromStdString(name));
            return nullptr;
        }
        if (view->shape != shape) {
            if (problem.isEmpty()) {
                QStringList have, want;
                for (auto d : view->shape)
                    have << QString::number(d);
                for (auto d : shape)
                    want << QString::number(d);
                problem = QStringLiteral("model.safetensors: tensor %1 has shape [%2], expected [%3]")
                              .arg(QString::fromStdString(name), have.join(QLatin1String(", ")), want.join(QLatin1String(", ")));
            }
            return nullptr;
        }
        return view;
    }

    // The column count comes from the element count divided by `rows`. max(1, …) keeps a zero row
    // count from dividing by zero.
    Matrix matrix(const std::string& name, int64_t rows, std::vector<int64_t> shape, bool optional = false)
    {
        const TensorView* view = tensor(name, std::move(shape), optional);
        if (!view)
            return {};
        return Matrix{view->dtype, view->data, rows, view->elements() / std::max<int64_t>(1, rows)};
    }

    // Copies the tensor into floats, so the result does not depend on the file's mapping
    // afterwards.
    std::vector<float> vector(const std::string& name, std::vector<int64_t> shape, bool optional = false)
    {
        const TensorView* view = tensor(name, std::move(shape), optional);
        if (!view)
            return {};
        std::vector<float> values(size_t(view->elements()));
        toFloat(Matrix{view->dtype, view->data, 1, view->elements()}, 0, 1, values.data());
        return values;
    }

    // A linear layer (or a convolution as one: `out` rows of its weights), narrowed when asked.
    Model::Linear linear(const std::string& weight, const std::string& bias, int64_t out, std::vector<int64_t> shape)
    {
        // The bias is looked up even when the weight is missing. Either failure lands in
        // `problem`, and only the first is kept.
        Model::Linear l;
        const TensorView* view = tensor(weight, shape);
        if (!bias.empty())
            l.bias = vector(bias, {out});
        if (!view)
            return l;
        // Convolution weights [d, mels, 3] flatten to mels·3 columns in (channel, tap) order. With
        // 80 mels that is 240 columns, the same order encode uses when unfolding its columns.
        l.weight = Matrix{view->dtype, view->data, out, view->elements() / out};
        // Once narrowed, the float weight pointer is cleared and the file region released. From
        // then on only the narrowed copy can serve apply.
        if (m_precision != Precision::Exact) {
            l.narrowed = narrow(l.weight, m_precision == Precision::Int8 ? NarrowType::Int8 : NarrowType::BFloat16);
            l.weight.data = nullptr;
            m_file.release(*view);
        }
        return l;
    }

    Model::Linear linear(const std::string& prefix, int64_t out, int64_t in, bool bias = true)
    {
        // An empty bias name means no bias vector is read, and apply passes null as the bias.
        return linear(prefix + ".weight", bias ? prefix + ".bias" : std::string(), out, {out, in});
    }

    Model::Norm norm(const std::string& prefix, int64_t d)
    {
        return Model::Norm{vector(prefix + ".weight", {d}), vector(prefix + ".bias", {d})};
    }

    Model::Attention attention(const std::string& prefix, int64_t d)
    {
        // The key projection is loaded without a bias; the query, value and output projections
        // have one.
        return Model::Attention{linear(prefix + ".q_proj", d, d), linear(prefix + ".k_proj", d, d, false),
            linear(prefix + ".v_proj", d, d), linear(prefix + ".out_proj", d, d)};
    }

private:
    const SafeTensorsFile& m_file;
    const Precision m_precision;
};

// Uses the narrowed copy whenever one exists, since the loader clears the float weight after
// narrowing.
void Model::Linear::apply(const float* x, int64_t n, float* y) const
{
    if (narrowed)
        linear(*narrowed, bias.empty() ? nullptr : bias.data(), x, n, y);
    else
        linear(weight, bias.empty() ? nullptr : bias.data(), x, n, y);
}

// Takes input rows already narrowed by applyEach, so one narrowing of the input serves several
// layers.
void Model::Linear::apply(const NarrowRows& x, float* y) const
{
    linear(*narrowed, bias.empty() ? nullptr : bias.data(), x, y, bestIsa(narrowed->type));
}

// The row width comes from gamma's length, and rows are split among workers, each normalising its
// own slice.
void Model::Norm::apply(const float* x, int64_t n, float* y) const
{
    const int64_t d = int64_t(gamma.size());
    parallelFor(n, [&](int64_t begin, int64_t end) {
        layerNorm(x + begin * d, end - begin, d, gamma.data(), beta.data(), y + begin * d);
    });
}

Model::~Model() = default;

// Checks run in order: BLAS, folder, config, tokenizer, vocabulary fit, weights file. The first
// failure is returned before any model is built.
Expected<std::shared_ptr<Model>> Model::load(const QString& folder, Precision precision)
{
    if (const QString problem = blasProblem(); !problem.isEmpty())
        return makeError(problem);
    const QDir dir(folder);
    if (!dir.exists())
        return makeError(QStringLiteral("The model folder %1 does not exist").arg(folder));
    QFile configFile(dir.filePath(QStringLiteral("config.json")));
    if (!configFile.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("config.json could not be read: %1").arg(configFile.errorString()));
    auto config = ModelConfig::fromJson(configFile.readAll());
    if (!config)
        return config.error();
    auto tokenizer = Tokenizer::fromFolder(folder);
    if (!tokenizer)
        return tokenizer.error();
    const ModelConfig& c = *config;
    const SpecialTokens& special = tokenizer->special();
    // The tokenizer's no-timestamps id must index a row of the vocabulary, and the tokenizer's
    // size is capped relative to vocab_size.
    if (special.noTimestamps >= c.vocabSize || tokenizer->size() > c.vocabSize + 1501)
        return makeError(QStringLiteral("The tokenizer does not fit the model's vocabulary of %1 tokens").arg(c.vocabSize));
    auto file = SafeTensorsFile::open(dir.filePath(QStringLiteral("model.safetensors")));
    if (!file)
        return file.error();

    std::shared_ptr<Model> model(new Model);
    model->m_config = c;
    model->m_tokenizer.emplace(std::move(*tokenizer));
    // The model takes the file before any tensor is loaded, so the views and narrowed sources all
    // refer to memory the model keeps.
    model->m_file = std::move(*file);
    model->m_precision = precision;

    WeightLoader w(*model->m_file, precision);
    const int64_t d = c.dModel;
    model->m_conv1 = w.linear("model.encoder.conv1.weight", "model.encoder.conv1.bias", d, {d, c.melBins, 3});
    model->m_conv2 = w.linear("model.encoder.conv2.weight", "model.encoder.conv2.bias", d, {d, d, 3});
    // Learned encoder positions are optional; without them the sinusoidal table is computed
    // instead.
    model->m_encoderPositions = w.vector("model.encoder.embed_positions.weight", {c.sourcePositions, d}, true);
    if (model->m_encoderPositions.empty())
        model->m_encoderPositions = sinusoidalPositions(c.sourcePositions, c.dModel);
    // Stops adding layers at the first problem. A short layer list then never escapes, because the
    // error is returned below.
    for (int i = 0; i < c.encoderLayers && w.problem.isEmpty(); ++i) {
        const std::string p = "model.encoder.layers." + std::to_string(i);
        model->m_encoderLayers.push_back(EncoderLayer{w.norm(p + ".self_attn_layer_norm", d), w.attention(p + ".self_attn", d),
            w.norm(p + ".final_layer_norm", d), w.linear(p + ".fc1", c.encoderFfn, d), w.linear(p + ".fc2", d, c.encoderFfn)});
    }
    model->m_encoderNorm = w.norm("model.encoder.layer_norm", d);
    // The token embedding stays in the checkpoint's type, unnarrowed, because advance converts one
    // row per token with toFloat.
    model->m_tokenEmbedding = w.matrix("model.decoder.embed_tokens.weight", c.vocabSize, {c.vocabSize, d});
    model->m_decoderPositions = w.vector("model.decoder.embed_positions.weight", {c.targetPositions, d});
    for (int i = 0; i < c.decoderLayers && w.problem.isEmpty(); ++i) {
        const std::string p = "model.decoder.layers." + std::to_string(i);
        model->m_decoderLayers.push_back(DecoderLayer{w.norm(p + ".self_attn_layer_norm", d), w.attention(p + ".self_attn", d),
            w.norm(p + ".encoder_attn_layer_norm", d), w.attention(p + ".encoder_attn", d), w.norm(p + ".final_layer_norm", d),
            w.linear(p + ".fc1", c.decoderFfn, d), w.linear(p + ".fc2", d, c.decoderFfn)});
    }
    model->m_decoderNorm = w.norm("model.decoder.layer_norm", d);
    // Without proj_out the output projection is the token embedding, sharing its data.
    model->m_outputProjection = w.matrix("proj_out.weight", c.vocabSize, {c.vocabSize, d}, true);
    if (!model->m_outputProjection.data)
        model->m_outputProjection = model->m_tokenEmbedding;
    if (!w.problem.isEmpty())
        return makeError(w.problem);
    // May be null, for example without VNNI or with non-finite weights. Sessions then fall back to
    // the DecoderSession defaults.
    model->m_logitScreen = LogitScreen::build(model->m_outputProjection);
    return model;
}

namespace {

// The number of query rows per attention task in encode.
constexpr int64_t kQueryBlock = 128;

// Multi-head attention of n query rows over `keys(i)` key rows each (BLAS-free; for decoding).
void attendRows(const float* q, int64_t n, const float* k, const float* v, int64_t d, int heads,
    const std::function<int64_t(int64_t)>& keys, float* out)
{
    // Each task is one (row, head) pair, and keys(i) sets how many cached rows row i may see. The
    // per-worker score buffer is resized per task and reused.
    const int64_t dh = d / heads;
    const float scale = 1.0f / std::sqrt(float(dh));
    parallelFor(n * heads, [&](int64_t begin, int64_t end) {
        std::vector<float> scores;
        for (int64_t task = begin; task < end; ++task) {
            const int64_t i = task / heads;
            const int64_t h = task % heads;
            const int64_t count = keys(i);
            scores.resize(size_t(count));
            const float* query = q + i * d + h * dh;
            for (int64_t j = 0; j < count; ++j)
                scores[size_t(j)] = dot(query, k + j * d + h * dh, dh) * scale;
            softmaxInPlace(scores.data(), count);
            float* o = out + i * d + h * dh;
            std::fill(o, o + dh, 0.0f);
            // The output starts at zero because axpy accumulates each value row, weighted by its
            // probability.
            for (int64_t j = 0; j < count; ++j)
                axpy(scores[size_t(j)], v + j * d + h * dh, o, dh);
        }
    });
}

// Attention of n query rows over the same `keys` rows of transposed keys and values
// (d × keys each), so every inner loop runs over contiguous key positions; each head's channels
// are read once for all the rows.
void attendTransposed(const float* q, int64_t n, const uint16_t* keysT, const uint16_t* valuesT, int64_t keys, int64_t d, int heads,
    float* out)
{
    // One task per head, with an n × keys score block per worker. Scores are built channel by
    // channel with axpy over contiguous key positions.
    const int64_t dh = d / heads;
    const float scale = 1.0f / std::sqrt(float(dh));
    parallelFor(heads, [&](int64_t begin, int64_t end) {
        std::vector<float> scores(static_cast<size_t>(n * keys));
        for (int64_t h = begin; h < end; ++h) {
            // Cleared for each head because the axpy loop accumulates into the scores.
            std::fill(scores.begin(), scores.end(), 0.0f);
            for (int64_t c = h * dh; c < (h + 1) * dh; ++c)
                for (int64_t i = 0; i < n; ++i)
                    axpy(q[i * d + c] * scale, keysT + c * keys, scores.data() + i * keys, keys);
            for (int64_t i = 0; i < n; ++i)
                softmaxInPlace(scores.data() + i * keys, keys);
            // Each output channel is the dot product of a probability row with that channel's
            // contiguous values.
            for (int64_t c = h * dh; c < (h + 1) * dh; ++c)
                for (int64_t i = 0; i < n; ++i)
                    out[i * d + c] = dot(scores.data() + i * keys, valuesT + c * keys, keys);
        }
    });
}

// m (rows × cols) transposed and stored in half precision.
std::vector<uint16_t> transposedHalf(const std::vector<float>& m, int64_t rows, int64_t cols)
{
    // The transpose puts element (r, c) at c·rows + r. The conversion to half precision runs once
    // over the whole transposed copy.
    std::vector<float> t(m.size());
    parallelFor(cols, [&](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; ++c)
            for (int64_t r = 0; r < rows; ++r)
                t[size_t(c * rows + r)] = m[size_t(r * cols + c)];
    });
    std::vector<uint16_t> half(t.size());
    toHalf(t.data(), int64_t(t.size()), half.data());
    return half;
}

// For example, one decoded token with d 384 is added in the calling thread, while an encoder pass
// of 1500 × 384 is split among workers.
void addInPlace(float* x, const float* y, int64_t count)
{
    const auto add = [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i)
            x[i] += y[i];
    };
    // A decoded token's row is added faster than a worker can be handed the job.
    if (count < 16384)
        add(0, count);
    else
        parallelFor(count, add);
}

// A null pointer means the caller cannot cancel. Only the flag itself is read, so a relaxed load
// is enough.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Several linear layers over the same input rows; narrowed layers share one narrowing of them.
void applyEach(const float* x, int64_t n, std::initializer_list<std::pair<const Model::Linear&, float*>> layers)
{
    // The input is narrowed once, with the first layer's type and column count, and the same
    // narrowed rows go to every listed layer.
    const Model::Linear& first = layers.begin()->first;
    if (!first.narrowed) {
        for (const auto& [layer, y] : layers)
            layer.apply(x, n, y);
        return;
    }
    const NarrowType type = first.narrowed->type;
    const NarrowRows rows = narrowRows(type, x, n, first.narrowed->cols, bestIsa(type));
    for (const auto& [layer, y] : layers)
        layer.apply(rows, y);
}

} // namespace

// Returns nothing when the mel count differs from the config, when there are no frames, when the
// stride-2 output would exceed sourcePositions, or when cancelled between layers. For example,
// 3000 frames give T = 1500.
std::vector<float> Model::encode(const LogMel& window, const std::atomic<bool>* cancel) const
{
    const ModelConfig& c = m_config;
    const int64_t d = c.dModel;
    const int64_t frames = window.frames;
    const int64_t mels = window.mels;
    if (mels != c.melBins || frames < 1 || (frames - 1) / 2 + 1 > c.sourcePositions)
        return {};

    // conv1 (kernel 3, padding 1) as a matrix product over unfolded columns, then GELU
    std::vector<float> columns(size_t(frames * mels * 3));
    parallelFor(frames, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; ++t)
            for (int64_t ch = 0; ch < mels; ++ch)
                for (int64_t k = 0; k < 3; ++k) {
                    // Tap k reads frame t+k−1, so t = 0 with k = 0 reads frame −1, which becomes
                    // the zero padding.
                    const int64_t src = t + k - 1;
                    columns[size_t((t * mels + ch) * 3 + k)] = src >= 0 && src < frames ? window.data[size_t(ch * frames + src)] : 0.0f;
                }
    });
    std::vector<float> first(size_t(frames * d));
    m_conv1.apply(columns.data(), frames, first.data());
    geluInPlace(first.data(), int64_t(first.size()));

    // conv2 (kernel 3, padding 1, stride 2), GELU, positions
    const int64_t T = (frames - 1) / 2 + 1;
    // Zero-filled because the loop below skips out-of-range taps, and those must stay zero as
    // padding.
    columns.assign(size_t(T * d * 3), 0.0f);
    parallelFor(T, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; ++t)
            for (int64_t k = 0; k < 3; ++k) {
                // Output t reads frames 2t−1 to 2t+1. With 3000 frames the last output, t = 1499,
                // reads 2997 to 2999, and tap 2 at 3000 is skipped.
                const int64_t src = 2 * t + k - 1;
                if (src < 0 || src >= frames)
                    continue;
                for (int64_t ch = 0; ch < d; ++ch)
                    columns[size_t((t * d + ch) * 3 + k)] = first[size_t(src * d + ch)];
            }
    });
    std::vector<float> x(size_t(T * d));
    m_conv2.apply(columns.data(), T, x.data());
    // The conv1 output and the unfolded columns are dropped before the layers, lowering peak
    // memory.
    first = {};
    columns = {};
    geluInPlace(x.data(), int64_t(x.size()));
    // Adds the first T position rows; the check above guarantees T ≤ sourcePositions rows exist.
    addInPlace(x.data(), m_encoderPositions.data(), T * d);

    std::vector<float> h(x.size()), q(x.size()), k(x.size()), v(x.size()), attended(x.size()), o(x.size());
    std::vector<float> hidden(size_t(T * c.encoderFfn));
    const int heads = c.encoderHeads;
    const int64_t dh = d / heads;
    const float scale = 1.0f / std::sqrt(float(dh));
    for (const EncoderLayer& layer : m_encoderLayers) {
        if (cancelled(cancel))
            return {};
        layer.attentionNorm.apply(x.data(), T, h.data());
        applyEach(h.data(), T, {{layer.attention.q, q.data()}, {layer.attention.k, k.data()}, {layer.attention.v, v.data()}});
        // A block of query rows at a time, so that its scores stay in the core's cache from the
        // product through the softmax to the product with the values.
        const int64_t blocks = (T + kQueryBlock - 1) / kQueryBlock;
        parallelFor(
            heads * blocks,
            [&](int64_t first, int64_t last) {
                // The buffer is per thread and sized for a full block, so it is reused across
                // tasks and calls without reallocating.
                thread_local std::vector<float> scores;
                scores.resize(size_t(kQueryBlock * T));
                for (int64_t task = first; task < last; ++task) {
                    const int64_t head = task / blocks;
                    // Tasks are numbered head-major. With T = 1500 there are 12 blocks, and the
                    // last one starts at 1408 and holds 92 rows.
                    const int64_t row = task % blocks * kQueryBlock;
                    const int64_t rows = std::min(kQueryBlock, T - row);
                    // Computes scores = scale · Q_block · K_headᵀ. The leading dimension is d
                    // because the heads sit side by side within each row.
                    sgemm(false, true, int(rows), int(T), int(dh), scale, q.data() + row * d + head * dh,
                        int(d), k.data() + head * dh, int(d), 0.0f, scores.data(), int(T));
                    for (int64_t r = 0; r < rows; ++r)
                        softmaxInPlace(scores.data() + r * T, T);
                    // The probabilities times the head's values are written into that head's
                    // columns of `attended`.
                    sgemm(false, false, int(rows), int(dh), int(T), 1.0f, scores.data(), int(T),
                        v.data() + head * dh, int(d), 0.0f, attended.data() + row * d + head * dh, int(d));
                }
            },
            1);
        layer.attention.out.apply(attended.data(), T, o.data());
        // Residual connection: the attention output is added back onto x, as the MLP's output is
        // below.
        addInPlace(x.data(), o.data(), T * d);

        layer.mlpNorm.apply(x.data(), T, h.data());
        layer.fc1.apply(h.data(), T, hidden.data());
        geluInPlace(hidden.data(), int64_t(hidden.size()));
        layer.fc2.apply(hidden.data(), T, o.data());
        addInPlace(x.data(), o.data(), T * d);
    }
    // The final norm's output is returned, and x itself is discarded.
    m_encoderNorm.apply(x.data(), T, h.data());
    return h;
}

class ModelDecoderSession final : public DecoderSession {
public:
    // The cross keys and values are projected once per layer from the encoder states and stored
    // transposed in half precision. The self caches are sized for every target position, so
    // advance writes into them without reallocating.
    ModelDecoderSession(std::shared_ptr<const Model> model, const std::vector<float>& encoded)
        : m_model(std::move(model))
    {
        const ModelConfig& c = m_model->m_config;
        const int64_t d = c.dModel;
        // The number of source positions is inferred from the states' size divided by d.
        m_sourceLength = int64_t(encoded.size()) / d;
        for (const Model::DecoderLayer& layer : m_model->m_decoderLayers) {
            std::vector<float> k(encoded.size()), v(encoded.size());
            applyEach(encoded.data(), m_sourceLength, {{layer.cross.k, k.data()}, {layer.cross.v, v.data()}});
            m_crossKeys.push_back(transposedHalf(k, m_sourceLength, d));
            m_crossValues.push_back(transposedHalf(v, m_sourceLength, d));
            m_selfKeys.emplace_back(size_t(c.targetPositions * d));
            m_selfValues.emplace_back(size_t(c.targetPositions * d));
        }
    }

    // Only the length is cleared; later feeds overwrite the cached rows from position 0.
    void reset() override { m_length = 0; }

    // Every requested row is checked before advance, so a bad index leaves the session's length
    // unchanged. For example, four tokens with logitRows {3} give one vocabulary-wide logit vector
    // for the last token.
    std::vector<std::vector<float>> feed(const std::vector<int>& tokens, const std::vector<int>& logitRows) override
    {
        const Model& m = *m_model;
        const ModelConfig& c = m.m_config;
        const int64_t d = c.dModel;
        for (int row : logitRows)
            if (row < 0 || size_t(row) >= tokens.size())
                return {};
        const std::vector<float> x = advance(tokens);
        if (x.empty())
            return {};

        const int64_t rows = int64_t(logitRows.size());
        std::vector<float> selected(size_t(rows * d)), normed(size_t(rows * d));
        for (int64_t r = 0; r < rows; ++r)
            std::copy_n(x.data() + logitRows[size_t(r)] * d, d, selected.data() + r * d);
        m.m_decoderNorm.apply(selected.data(), rows, normed.data());
        std::vector<float> logits(size_t(rows * c.vocabSize));
        // The full, exact projection, unlike the screened paths below.
        linear(m.m_outputProjection, nullptr, normed.data(), rows, logits.data());
        std::vector<std::vector<float>> result;
        for (int64_t r = 0; r < rows; ++r)
            result.emplace_back(logits.begin() + r * c.vocabSize, logits.begin() + (r + 1) * c.vocabSize);
        return result;
    }

    int vocabularySize() const override { return int(m_model->m_config.vocabSize); }

    std::optional<PromptOutcome> feedPrompt(
        const std::vector<int>& tokens, int probeRow, int probe, const std::vector<uint8_t>& allowed, int k) override
    {
        const Model& m = *m_model;
        // Falls back to the base implementation when there is no screen or k exceeds what the
        // screen ranks.
        if (!m.m_logitScreen || k > LogitScreen::kMaxRanked)
            return DecoderSession::feedPrompt(tokens, probeRow, probe, allowed, k);
        // Checked before advance so that a rejected call feeds nothing.
        if (probeRow < 0 || size_t(probeRow) >= tokens.size())
            return std::nullopt;
        const std::vector<float> x = advance(tokens);
        if (x.empty())
            return std::nullopt;
        // Two rows through the 8-bit screen read far fewer bytes than two full rows of logits.
        const int64_t d = m.m_config.dModel;
        std::vector<float> selected(size_t(2 * d)), normed(size_t(2 * d));
        std::copy_n(x.data() + probeRow * d, d, selected.data());
        // The last token's state; the ranked next tokens follow it, while the probe row only gives
        // the probe token's log-probability.
        std::copy_n(x.end() - d, d, selected.data() + d);
        // Both rows are normalised in one call: row 0 is the probe, row 1 is the last token.
        m.m_decoderNorm.apply(selected.data(), 2, normed.data());
        PromptOutcome outcome;
        outcome.next = m.m_logitScreen->rank(m.m_outputProjection, normed.data() + d, allowed, k);
        outcome.probeLogProb = m.m_logitScreen->logProbability(m.m_outputProjection, normed.data(), probe);
        return outcome;
    }

    NextTokens feedNext(int token, const std::vector<uint8_t>& allowed, int k) override
    {
        const Model& m = *m_model;
        // Same fallback as feedPrompt when there is no screen or k is too large.
        if (!m.m_logitScreen || k > LogitScreen::kMaxRanked)
            return DecoderSession::feedNext(token, allowed, k);
        const std::vector<float> x = advance({token});
        if (x.empty())
            return {};
        std::vector<float> normed(x.size());
        m.m_decoderNorm.apply(x.data(), 1, normed.data());
        return m.m_logitScreen->rank(m.m_outputProjection, normed.data(), allowed, k);
    }

private:
    // Runs `tokens` through the decoder's layers after those fed so far: their final states
    // (tokens × d), or nothing when they are not tokens or do not fit the context.
    std::vector<float> advance(const std::vector<int>& tokens)
    {
        const Model& m = *m_model;
        const ModelConfig& c = m.m_config;
        const int64_t d = c.dModel;
        const int64_t n = int64_t(tokens.size());
        // The tokens must fit the remaining context, e.g. with 448 target positions and 440 fed,
        // at most 8 more.
        if (n == 0 || m_length + n > c.targetPositions)
            return {};
        for (int token : tokens)
            if (token < 0 || token >= c.vocabSize)
                return {};

        std::vector<float> x(size_t(n * d)), h(x.size()), q(x.size()), attended(x.size()), o(x.size());
        for (int64_t i = 0; i < n; ++i) {
            // Each token's embedding row is converted and then offset by the position at its
            // absolute index, m_length + i.
            toFloat(m.m_tokenEmbedding, tokens[size_t(i)], 1, x.data() + i * d);
            const float* position = m.m_decoderPositions.data() + (m_length + i) * d;
            for (int64_t j = 0; j < d; ++j)
                x[size_t(i * d + j)] += position[j];
        }
        std::vector<float> hidden(size_t(n * c.decoderFfn));
        // Fixed before the layers because m_length advances only after every layer has written its
        // cache rows [start, start + n).
        const int64_t start = m_length;
        for (size_t l = 0; l < m.m_decoderLayers.size(); ++l) {
            const Model::DecoderLayer& layer = m.m_decoderLayers[l];
            layer.selfNorm.apply(x.data(), n, h.data());
            applyEach(h.data(), n,
                {{layer.self.q, q.data()}, {layer.self.k, m_selfKeys[l].data() + start * d},
                    {layer.self.v, m_selfValues[l].data() + start * d}});
            // A causal mask by count: row i sees cached rows 0 through start + i, its own
            // included.
            attendRows(q.data(), n, m_selfKeys[l].data(), m_selfValues[l].data(), d, c.decoderHeads,
                [&](int64_t i) { return start + i + 1; }, attended.data());
            layer.self.out.apply(attended.data(), n, o.data());
            addInPlace(x.data(), o.data(), n * d);

            layer.crossNorm.apply(x.data(), n, h.data());
            layer.cross.q.apply(h.data(), n, q.data());
            // Cross attention reads every source position, with no mask.
            attendTransposed(q.data(), n, m_crossKeys[l].data(), m_crossValues[l].data(), m_sourceLength, d, c.decoderHeads,
                attended.data());
            layer.cross.out.apply(attended.data(), n, o.data());
            addInPlace(x.data(), o.data(), n * d);

            layer.mlpNorm.apply(x.data(), n, h.data());
            layer.fc1.apply(h.data(), n, hidden.data());
            geluInPlace(hidden.data(), int64_t(hidden.size()));
            layer.fc2.apply(hidden.data(), n, o.data());
            addInPlace(x.data(), o.data(), n * d);
        }
        // Reached only after all layers ran, so a rejected call leaves the length and the cache
        // positions in use untouched.
        m_length += n;
        return x;
    }

    std::shared_ptr<const Model> m_model;
    int64_t m_sourceLength = 0;
    int64_t m_length = 0;
    // Transposed (d × source positions) and in half precision: every token reads them all.
    std::vector<std::vector<uint16_t>> m_crossKeys, m_crossValues;
    std::vector<std::vector<float>> m_selfKeys, m_selfValues; // context × d
};

// shared_from_this needs the model to be owned by a shared_ptr, as load creates it. The session
// then keeps the model alive.
std::unique_ptr<DecoderSession> Model::openDecoder(const std::vector<float>& encoded) const
{
    return std::make_unique<ModelDecoderSession>(shared_from_this(), encoded);
}

// Returns null when encode yields nothing, meaning a mismatched window or a cancellation.
std::unique_ptr<DecoderSession> Model::startWindow(const LogMel& window, const std::atomic<bool>* cancel)
{
    const std::vector<float> encoded = encode(window, cancel);
    if (encoded.empty())
        return nullptr;
    return openDecoder(encoded);
}

} // namespace velnora::whisper
