// Speed of the on-device Whisper engine at large-v3-turbo (or base) size, with random F16
// weights: load time (cold and warm), encoder time for one 30-s window, time per decoded token
// over 256 steps, a 5-second take end to end, and peak memory.
//
// usage: whisper_bench [FOLDER [all|encode|decode|window|take|agreement|checkpoint [turbo|base [exact|fast|int8|bfloat16]]]]
// (the checkpoint is written there, or in a temporary folder, at the size given, turbo by
// default; "encode" stops after the encoder, "decode" times the decoder alone, "window" stops
// after one window's encoding and decoding, "take" times takes of real speech from their end to
// their text, as bench/peer compares them, "agreement" compares a narrow precision with float,
// "checkpoint" only writes the checkpoint; the precision is exact (float) by default, fast is
// the one the fast setting picks on this processor)

#include "ondevice/whisper/Decoding.h"
#include "ondevice/whisper/Kernels.h"
#include "ondevice/whisper/Model.h"

#include "TakeBench.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace velnora::whisper;
using Clock = std::chrono::steady_clock;

namespace {

// The dimensions of the checkpoint written: large-v3-turbo's, or base's with a large-v3 vocabulary.
struct Dimensions {
    // dModel is the width of every hidden state; the feed-forward layers are four times as wide
    // (fc1/fc2 and the ffn_dim entries of config.json).
    int dModel, heads, encoderLayers, decoderLayers, mels;
};
// Order is dModel, heads, encoderLayers, decoderLayers, mels: turbo has 32 encoder layers but only
// 4 decoder layers.
constexpr Dimensions kTurbo{1280, 20, 32, 4, 128};
constexpr Dimensions kBase{512, 8, 6, 6, 80};
// 51866 ids: byte tokens below 50257, then the special and timestamp tokens written by
// writeCheckpoint.
constexpr int kVocab = 51866;
// Longest decoder context; it sets the rows of embed_positions and max_target_positions.
constexpr int kContext = 448;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes; it is the peak over the
// whole process, not the current use.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Tensor {
    std::string name;
    std::vector<int64_t> shape;
    // When set, the tensor is filled with values near 1 instead of small random weights.
    bool ones = false; // layer-norm gains
};

// Lists every tensor of the checkpoint in file order, with its name and shape; writeCheckpoint
// uses the list twice, first for the header offsets and then for the data, so both passes must see
// the same order.
std::vector<Tensor> checkpointTensors(const Dimensions& size)
{
    std::vector<Tensor> t;
    const int64_t d = size.dModel;
    // Adds a weight of shape {out, in} and, unless bias is false, a bias of shape {out}.
    auto linear = [&](const std::string& p, int64_t out, int64_t in, bool bias = true) {
        t.push_back({p + ".weight", {out, in}});
        if (bias)
            t.push_back({p + ".bias", {out}});
    };
    auto norm = [&](const std::string& p) {
        t.push_back({p + ".weight", {d}, true});
        t.push_back({p + ".bias", {d}});
    };
    auto attention = [&](const std::string& p) {
        linear(p + ".q_proj", d, d);
        // The key projection has no bias.
        linear(p + ".k_proj", d, d, false);
        linear(p + ".v_proj", d, d);
        linear(p + ".out_proj", d, d);
    };
    // The first convolution maps the mel bins to dModel channels over a kernel of 3.
    t.push_back({"model.encoder.conv1.weight", {d, size.mels, 3}});
    t.push_back({"model.encoder.conv1.bias", {d}});
    t.push_back({"model.encoder.conv2.weight", {d, d, 3}});
    t.push_back({"model.encoder.conv2.bias", {d}});
    for (int l = 0; l < size.encoderLayers; ++l) {
        const std::string p = "model.encoder.layers." + std::to_string(l);
        norm(p + ".self_attn_layer_norm");
        attention(p + ".self_attn");
        norm(p + ".final_layer_norm");
        // Feed-forward: dModel to 4*dModel and back. For turbo, fc1.weight is {5120, 1280}.
        linear(p + ".fc1", 4 * d, d);
        linear(p + ".fc2", d, 4 * d);
    }
    norm("model.encoder.layer_norm");
    // Token embeddings {kVocab, d}; for turbo this one tensor holds 51866 × 1280 half floats,
    // about 133 MB.
    t.push_back({"model.decoder.embed_tokens.weight", {kVocab, d}});
    t.push_back({"model.decoder.embed_positions.weight", {kContext, d}});
    for (int l = 0; l < size.decoderLayers; ++l) {
        const std::string p = "model.decoder.layers." + std::to_string(l);
        norm(p + ".self_attn_layer_norm");
        attention(p + ".self_attn");
        norm(p + ".encoder_attn_layer_norm");
        attention(p + ".encoder_attn");
        norm(p + ".final_layer_norm");
        linear(p + ".fc1", 4 * d, d);
        linear(p + ".fc2", d, 4 * d);
    }
    norm("model.decoder.layer_norm");
    return t;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Streams random half-precision weights (|w| between 2^-8 and 2^-5) to model.safetensors.
bool writeCheckpoint(const QDir& dir, const Dimensions& size)
{
    // The 1500 source positions match the 1500 encoder states used below for one 30-second window.
    const QJsonObject config{{"d_model", size.dModel}, {"encoder_layers", size.encoderLayers}, {"decoder_layers", size.decoderLayers},
        {"encoder_attention_heads", size.heads}, {"decoder_attention_heads", size.heads}, {"encoder_ffn_dim", 4 * size.dModel},
        {"decoder_ffn_dim", 4 * size.dModel}, {"num_mel_bins", size.mels}, {"vocab_size", kVocab}, {"max_source_positions", 1500},
        {"max_target_positions", kContext}};
    if (!writeFile(dir.filePath("config.json"), QJsonDocument(config).toJson()))
        return false;

    // A byte-level vocabulary: the 256 single bytes, then Whisper's special tokens from 50257.
    QJsonObject vocab;
    for (int b = 0; b < 256; ++b) {
        // Bytes in these ranges map to the character of the same code; the other 68 bytes map to
        // characters from 256 upward. That gives 188 direct bytes and 68 shifted ones, 256 entries
        // in all.
        const bool direct = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
        static int next = 0;
        // Each entry maps a one-character string to its byte value as the token id.
        vocab.insert(QString(QChar(direct ? b : 256 + next++)), b);
    }
    QJsonObject added;
    int id = 50257;
    QStringList specials{"<|endoftext|>", "<|startoftranscript|>"};
    for (const QString& code : whisperLanguageCodes())
        specials << "<|" + code + "|>";
    specials << "<|translate|>" << "<|transcribe|>" << "<|startoflm|>" << "<|startofprev|>" << "<|nospeech|>" << "<|notimestamps|>";
    // Timestamp tokens from <|0.00|> to <|30.00|> in steps of 0.02 s: 1501 entries, added after
    // the language and task tokens.
    for (int i = 0; i <= 1500; ++i)
        specials << QStringLiteral("<|%1|>").arg(i * 0.02, 0, 'f', 2);
    for (const QString& s : specials)
        added.insert(s, id++);
    // merges.txt holds only its version line, so no two bytes merge and each byte stays its own
    // token.
    if (!writeFile(dir.filePath("vocab.json"), QJsonDocument(vocab).toJson()) || !writeFile(dir.filePath("merges.txt"), "#version: 0.2\n")
        || !writeFile(dir.filePath("added_tokens.json"), QJsonDocument(added).toJson()))
        return false;

    const std::vector<Tensor> tensors = checkpointTensors(size);
    QJsonObject header;
    int64_t offset = 0;
    // data_offsets are byte ranges after the header, 2 bytes per F16 element. A {1280} bias at
    // offset 0 spans [0, 2560), and the next tensor starts at 2560.
    for (const Tensor& t : tensors) {
        int64_t count = 1;
        QJsonArray shape;
        for (int64_t d : t.shape) {
            count *= d;
            shape.append(qint64(d));
        }
        header.insert(QString::fromStdString(t.name),
            QJsonObject{{"dtype", "F16"}, {"shape", shape}, {"data_offsets", QJsonArray{qint64(offset), qint64(offset + count * 2)}}});
        offset += count * 2;
    }
    QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    // Pads the JSON with spaces to a multiple of 8 bytes, so the data after the header starts
    // 8-byte aligned.
    while (json.size() % 8)
        json.append(' ');
    QFile file(dir.filePath("model.safetensors"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray prefix(8, '\0');
    // The header length goes first, as 8 bytes in little-endian order.
    for (int i = 0; i < 8; ++i)
        prefix[i] = char((uint64_t(json.size()) >> (8 * i)) & 0xFF);
    file.write(prefix + json);
    // Fixed seed: every run writes the same weights.
    std::mt19937_64 random(42);
    // A 1 Mi-element (2 MiB) chunk, so even the largest tensor streams to disk without being held
    // in memory whole.
    std::vector<uint16_t> buffer(1 << 20);
    for (const Tensor& t : tensors) {
        int64_t remaining = 1;
        for (int64_t d : t.shape)
            remaining *= d;
        while (remaining > 0) {
            const int64_t n = std::min<int64_t>(remaining, int64_t(buffer.size()));
            // Each 64-bit draw yields four 16-bit values; the inner loop shifts by 16 after each
            // one, and stops early on the last group when n is not a multiple of 4.
            for (int64_t i = 0; i < n; i += 4) {
                uint64_t bits = random();
                for (int64_t j = i; j < std::min(n, i + 4); ++j, bits >>= 16) {
                    // sign, exponent 7..10 (2^-8 … 2^-5), random mantissa; gains near 1
                    const uint16_t v = uint16_t((bits & 0x8000) | ((7 + ((bits >> 10) & 3)) << 10) | (bits & 0x3FF));
                    // 0x3C00 is 1.0 in half precision; adding up to 63 units of the last mantissa
                    // bit gives gains between 1.0 and about 1.06.
                    buffer[size_t(j)] = t.ones ? uint16_t(0x3C00 | (bits & 0x3F)) : v;
                }
            }
            // n elements are 2n bytes; a short write abandons the file.
            if (file.write(reinterpret_cast<const char*>(buffer.data()), n * 2) != n * 2)
                return false;
            remaining -= n;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Line-buffered stdout, so each figure shows as soon as it is printed, even when the output is
    // piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string_view sizeName = argc > 3 ? argv[3] : "turbo";
    const std::string_view precisionText = argc > 4 ? argv[4] : "exact";
    std::optional<Precision> precision;
    // A precision is accepted by its precisionName, and Exact also by the word "exact".
    for (const Precision p : {Precision::Exact, Precision::Int8, Precision::BFloat16})
        if (precisionText == precisionName(p) || (precisionText == "exact" && p == Precision::Exact))
            precision = p;
    if (precisionText == "fast")
        precision = fastPrecision();
    // Rejects an option in place of a folder, more than four arguments, an unknown size, or an
    // unknown precision.
    if ((argc > 1 && argv[1][0] == '-') || argc > 5 || (sizeName != "turbo" && sizeName != "base") || !precision) {
        std::printf("usage: whisper_bench [FOLDER [all|encode|decode|window|take|agreement|checkpoint [turbo|base "
                    "[exact|fast|int8|bfloat16]]]]\n");
        // Exit 0 only for --help; any other misuse exits with 2.
        return argc > 1 && argv[1] == std::string_view("--help") ? 0 : 2;
    }
    QTemporaryDir temporary;
    // The temporary folder is used only when no folder is given, and it is removed when main
    // returns.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
    QDir().mkpath(dir.path());
    std::printf("threads: %d\n", workerCount());
    // An existing model.safetensors is reused as it is: a folder written once at one size keeps
    // that size, whatever size argument is given later.
    if (!QFile::exists(dir.filePath("model.safetensors"))) {
        const auto start = Clock::now();
        if (!writeCheckpoint(dir, sizeName == "base" ? kBase : kTurbo)) {
            std::fprintf(stderr, "cannot write the checkpoint in %s\n", qPrintable(dir.path()));
            return 1;
        }
        std::printf("wrote random %s weights (F16) in %.1f s\n", sizeName.data(), seconds(start));
    }
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    // After the checkpoint, this mode writes the take samples for whisper.cpp's driver and exits 1
    // if that fails.
    if (mode == "checkpoint")
        return writeTakes(dir) ? 0 : 1;
    // With the default exact precision there is nothing to compare, so agreement measures
    // fastPrecision() against float instead.
    if (mode == "agreement")
        return runAgreement(dir, *precision == Precision::Exact ? fastPrecision() : *precision);
    std::printf("precision: %s\n", precisionName(*precision));
    if (mode == "take") {
        auto model = Model::load(dir.path(), *precision);
        if (!model) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(model.error().message));
            return 1;
        }
        return runTakes(**model);
    }

    { // the machine's matrix-product throughput, for reading the figures below
        // One encoder-sized product: 1500 frames × 1280 inputs × 5120 outputs, the shape of
        // turbo's fc1 over a 30-second window.
        std::vector<float> w(size_t(5120) * 1280, 0.01f), x(size_t(1500) * 1280, 0.5f), y(size_t(1500) * 5120);
        const Matrix m{DType::F32, w.data(), 5120, 1280};
        // A first, untimed call warms caches and threads.
        linear(m, nullptr, x.data(), 1500, y.data());
        const auto start = Clock::now();
        for (int i = 0; i < 3; ++i)
            linear(m, nullptr, x.data(), 1500, y.data());
        // Each product costs 2·1500·1280·5120 ≈ 19.7 GFLOP; three of them ≈ 59 GFLOP, divided by
        // the elapsed seconds.
        std::printf("sgemm 1500x1280x5120: %.1f GFLOP/s\n", 3 * 2.0 * 1500 * 1280 * 5120 / seconds(start) / 1e9);
    }

    double loadTime = 0;
    // Two timed loads: the first may read the files from disk, the second reads files the first
    // has just read. Both models are dropped at the end of each pass.
    for (const char* kind : {"first", "warm"}) {
        const auto start = Clock::now();
        auto loaded = Model::load(dir.path(), *precision);
        loadTime = seconds(start);
        if (!loaded) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(loaded.error().message));
            return 1;
        }
        std::printf("load (%s): %.3f s\n", kind, loadTime);
    }
    // A third load gives the model used by every step below.
    auto model = *Model::load(dir.path(), *precision);

    std::mt19937 random(1);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    // 30 seconds of Gaussian noise (σ = 0.1), one Whisper window.
    std::vector<float> samples(size_t(30 * kSampleRate));
    for (float& s : samples)
        s = normal(random);
    const int mels = model->melBins();
    const int64_t dModel = model->config().dModel;
    // The log-mel spectrogram, cut to exactly one window's frames.
    const LogMel window = sliceFrames(logMelSpectrogram(samples, mels, kWindowSamples), 0, kWindowFrames);

    auto start = Clock::now();
    std::vector<float> encoded;
    if (mode == "decode") { // profiling the decoder alone: stand-in encoder states
        // 1500 states of width dModel with σ = 1, as the encoder would hand to the decoder.
        encoded.resize(size_t(1500 * dModel));
        for (float& v : encoded)
            v = normal(random) * 10.0f;
    } else {
        encoded = model->encode(window);
        std::printf("encode one 30-s window: %.2f s\n", seconds(start));
    }
    if (mode == "encode")
        return 0; // profiling the encoder alone

    start = Clock::now();
    auto session = model->openDecoder(encoded);
    const double crossTime = seconds(start);
    const SpecialTokens& s = model->tokenizer()->special();
    // The prompt: start of transcript, the first language, transcribe, no timestamps.
    session->feed({s.startOfTranscript, s.languages.front().second, s.transcribe, s.noTimestamps}, {3});
    const int steps = 256;
    int token = 1000;
    // Ids 0 through endOfText inclusive are allowed and the rest are masked, so no timestamp or
    // other special token is picked.
    std::vector<uint8_t> allowed(kVocab, 0); // text tokens only, as greedy decoding chooses
    std::fill(allowed.begin(), allowed.begin() + s.endOfText + 1, 1);
    start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        // Feeds the previous token and takes the first returned id as the next one. An empty
        // result ends the run with exit status 1.
        const NextTokens next = session->feedNext(token, allowed, 1);
        if (next.ids.empty()) {
            std::fprintf(stderr, "the decoder failed at step %d\n", i);
            return 1;
        }
        token = next.ids.front();
    }
    // Averaged over the 256 steps after the prompt; the cross-attention setup is timed apart, as
    // crossTime.
    const double perToken = seconds(start) / steps;
    std::printf("cross-attention keys/values for a window: %.3f s\n", crossTime);
    std::printf("decode: %.2f ms per token over %d steps\n", perToken * 1000.0, steps);
    if (mode == "decode")
        return 0;
    if (mode == "window") {
        std::printf("peak memory (max RSS): %.0f MB\n", peakMegabytes());
        return 0;
    }

    // A 5-second take end to end (random weights: the text length is whatever they produce).
    std::vector<float> take(size_t(5 * kSampleRate));
    for (float& v : take)
        v = normal(random);
    DecodingOptions options;
    options.language = QStringLiteral("en");
    // No fallback, so the take is decoded once and its time is not inflated by retries.
    options.maxFallbacks = 0;
    start = Clock::now();
    auto segments = transcribe(*model, take, options);
    const double takeTime = seconds(start);
    size_t tokens = 0;
    // When transcribe fails the count stays 0, and the time is still printed.
    if (segments)
        for (const Segment& segment : *segments)
            tokens += segment.tokens.size();
    std::printf("5-second take end to end: %.2f s (%zu tokens, no fallback)\n", takeTime, tokens);
    std::printf("peak memory (max RSS): %.0f MB\n", peakMegabytes());
    return 0;
}
