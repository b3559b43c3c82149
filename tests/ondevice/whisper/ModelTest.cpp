/*
 * Tests the Whisper model end to end on small synthetic checkpoints written by writeCheckpoint. It
 * covers loading and its error messages, the encoder and decoder against a PyTorch reference run
 * as a separate Python process, the decoder's context and vocabulary limits, the sinusoidal
 * position table, whole transcriptions and tensor naming. A decoder session is opened on encoder
 * output and fed tokens together with the positions whose logit rows it should return. reset
 * clears the session, and feedNext and feedPrompt return ranked next tokens instead of full rows.
 * Each checkpoint is written into its own QTemporaryDir.
 */
#include "WhisperTestSupport.h"

#include "ondevice/whisper/Model.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

using namespace velnora::whisper;
using namespace velnora::whisper::test;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Vectors of different sizes count as infinitely different, so any EXPECT_LE on the result
    // fails.
    if (a.size() != b.size())
        return INFINITY;
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

} // namespace

TEST(ModelLoadTest, BrokenCheckpointsFailWithADescription)
{
    QTemporaryDir pristine;
    CheckpointLayout layout;
    layout.dtype = DType::F16;
    // An empty string from writeCheckpoint means success. Loading the untouched checkpoint first
    // shows that each later failure comes from its edit.
    ASSERT_EQ(writeCheckpoint(pristine.path(), layout), QString());
    ASSERT_TRUE(Model::load(pristine.path()).ok());

    const QByteArray config = readAll(pristine.filePath(QStringLiteral("config.json")));
    const QByteArray weights = readAll(pristine.filePath(QStringLiteral("model.safetensors")));
    using Edit = std::function<void(const QDir&)>;
    auto replaceIn = [](const QString& name, const QByteArray& before, const QByteArray& after) {
        return [=](const QDir& dir) {
            QByteArray bytes = readAll(dir.filePath(name));
            // A search string that no longer matches stops the test here, instead of quietly
            // leaving the file unchanged.
            ASSERT_TRUE(bytes.contains(before)) << before.toStdString();
            writeAll(dir.filePath(name), bytes.replace(before, after));
        };
    };
    auto configWith = [&](const QByteArray& before, const QByteArray& after) {
        return replaceIn(QStringLiteral("config.json"), before, after);
    };
    auto removeFile = [](const char* name) { return [=](const QDir& dir) { QDir(dir).remove(QLatin1String(name)); }; };
    struct Case {
        const char* name;
        Edit edit;
        const char* message;
    };
    const Case cases[] = {
        {"no folder", [](const QDir& dir) { QDir(dir.path()).removeRecursively(); }, "does not exist"},
        {"no config", removeFile("config.json"), "config.json could not be read"},
        {"config not JSON", [](const QDir& dir) { writeAll(dir.filePath(QStringLiteral("config.json")), "{\"d_model\": 6"); },
            "config.json is not valid JSON"},
        {"dimension missing", configWith("\"d_model\"", "\"width\""), "config.json: d_model is missing"},
        {"dimension not a number", configWith("\"decoder_layers\": 2", "\"decoder_layers\": \"two\""),
            "decoder_layers is not a positive integer"},
        {"heads do not divide", configWith("\"encoder_attention_heads\": 1", "\"encoder_attention_heads\": 3"),
            "does not split into the attention heads"},
        {"odd mel count", configWith("\"num_mel_bins\": 80", "\"num_mel_bins\": 81"), "num_mel_bins must be 80 or 128"},
        {"vocabulary too small", configWith("\"vocab_size\": 51866", "\"vocab_size\": 50000"), "does not fit the model's vocabulary"},
        {"tensor of another shape", configWith("\"encoder_ffn_dim\": 256", "\"encoder_ffn_dim\": 128"),
            "tensor model.encoder.layers.0.fc1.weight has shape [256, 64], expected [128, 64]"},
        {"tensor missing", configWith("\"decoder_layers\": 2", "\"decoder_layers\": 3"),
            "lacks the tensor model.decoder.layers.2.self_attn_layer_norm.weight"},
        {"no weights", removeFile("model.safetensors"), "model.safetensors could not be opened"},
        {"weights cut short",
            [&](const QDir& dir) { writeAll(dir.filePath(QStringLiteral("model.safetensors")), weights.left(weights.size() - 2)); },
            "is truncated: tensor"},
        {"weights shorter than a header",
            [&](const QDir& dir) { writeAll(dir.filePath(QStringLiteral("model.safetensors")), weights.left(5)); },
            "is truncated: 5 bytes"},
        {"header size beyond the file",
            [&](const QDir& dir) {
                QByteArray bytes = weights;
                // Byte 6 lies inside that little-endian 8-byte length, so 0x7F there declares a
                // header far longer than the file.
                bytes[6] = char(0x7F);
                writeAll(dir.filePath(QStringLiteral("model.safetensors")), bytes);
            },
            "truncated or corrupt"},
        {"header not JSON",
            [&](const QDir& dir) {
                QByteArray bytes = weights;
                // Byte 8 is the first byte of the JSON header; an 'x' there makes the header
                // unparseable.
                bytes[8] = 'x';
                writeAll(dir.filePath(QStringLiteral("model.safetensors")), bytes);
            },
            "malformed header"},
        {"unsupported tensor type", replaceIn(QStringLiteral("model.safetensors"), "\"dtype\":\"F16\"", "\"dtype\":\"I64\""),
            "unsupported type \"I64\""},
        {"byte count not matching the shape", replaceIn(QStringLiteral("model.safetensors"), "\"shape\":[64,80,3]", "\"shape\":[64,80,2]"),
            "tensor model.encoder.conv1.weight holds 30720 bytes, its shape needs 20480"},
        {"no tokenizer", removeFile("vocab.json"), "The tokenizer files are missing"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // Every case starts from a fresh copy of all five files, so no edit carries over into the
        // next case.
        for (const char* name : {"config.json", "model.safetensors", "vocab.json", "merges.txt", "added_tokens.json"})
            ASSERT_TRUE(QFile::copy(pristine.filePath(QLatin1String(name)), dir.filePath(QLatin1String(name))));
        c.edit(QDir(dir.path()));
        auto model = Model::load(dir.path());
        ASSERT_FALSE(model.ok()) << c.name;
        EXPECT_TRUE(model.error().message.contains(QLatin1String(c.message)))
            << c.name << ": " << model.error().message.toStdString();
    }
    (void)config;
}

// The encoder and decoder against an independent PyTorch implementation of the same checkpoint.
class TorchReferenceTest : public ::testing::TestWithParam<CheckpointLayout> {};

TEST_P(TorchReferenceTest, EncoderAndDecoderMatchTorch)
{
    const CheckpointLayout layout = GetParam();
    QTemporaryDir dir;
    ASSERT_EQ(writeCheckpoint(dir.path(), layout), QString());
    auto loaded = Model::load(dir.path());
    ASSERT_TRUE(loaded.ok()) << loaded.error().message.toStdString();
    Model& model = **loaded;

    const std::vector<float> samples = speechLikeSignal(16000 * 3 + 123);
    // Padding with kWindowSamples zeros and then taking the first kWindowFrames frames yields one
    // full-length window, even though the signal is only about 3 seconds long.
    const LogMel full = logMelSpectrogram(samples, layout.melBins, kWindowSamples);
    const LogMel window = sliceFrames(full, 0, kWindowFrames);
    writeFloats(dir.filePath(QStringLiteral("samples.f32")), samples);
    // The Python reference reads the samples and this window, and writes its own mel, encoder
    // states and logits into the same directory.
    writeFloats(dir.filePath(QStringLiteral("mel.in.f32")), window.data);

    const SpecialTokens& s = model.tokenizer()->special();
    std::vector<int> tokens{s.startOfTranscript, s.languages.front().second, s.transcribe, s.noTimestamps};
    for (int id : model.tokenizer()->encode(QStringLiteral(" The quick brown fox")))
        tokens.push_back(id);
    tokens.push_back(s.endOfText);
    QStringList tokenText;
    for (int id : tokens)
        tokenText << QString::number(id);

    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments, in order: the reference script, the checkpoint directory, the filter file,
    // the samples, the input mel, the token ids joined by commas, and the output directory.
    python.start(QStringLiteral(VELNORA_PYTHON),
        {QStringLiteral(VELNORA_WHISPER_REFERENCE), dir.path(), testData(QStringLiteral("whisper/mel_filters.npz")),
            dir.filePath(QStringLiteral("samples.f32")), dir.filePath(QStringLiteral("mel.in.f32")), tokenText.join(QLatin1Char(',')),
            dir.path()});
    // The Python process gets 120000 ms. A non-zero exit fails the test and prints the process's
    // merged output.
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAll().toStdString();

    EXPECT_LE(maxDifference(window.data, readFloats(dir.filePath(QStringLiteral("mel.f32")))), 1e-4f) << "log-mel";

    const std::vector<float> encoded = model.encode(window);
    // The encoder returns 1500 positions of dModel values each.
    ASSERT_EQ(encoded.size(), size_t(1500 * layout.dModel));
    EXPECT_LE(maxDifference(encoded, readFloats(dir.filePath(QStringLiteral("encoder.f32")))), 1e-4f) << "encoder";

    const std::vector<float> reference = readFloats(dir.filePath(QStringLiteral("logits.f32")));
    ASSERT_EQ(reference.size(), tokens.size() * size_t(layout.vocabSize));
    std::vector<int> allRows(tokens.size());
    std::iota(allRows.begin(), allRows.end(), 0);

    // All tokens at once (the batched path) …
    auto session = model.openDecoder(encoded);
    // The second argument lists the positions whose logit rows come back; here it lists every one.
    const auto batched = session->feed(tokens, allRows);
    ASSERT_EQ(batched.size(), tokens.size());
    // … and a prefix, then one token at a time through the key/value cache.
    session->reset();
    // The cached path must reproduce the batched rows. Three tokens go in at once, then each later
    // token alone, each asking for its own row 0.
    std::vector<std::vector<float>> stepwise = session->feed({tokens.begin(), tokens.begin() + 3}, {0, 1, 2});
    for (size_t i = 3; i < tokens.size(); ++i) {
        auto step = session->feed({tokens[i]}, {0});
        ASSERT_EQ(step.size(), 1u);
        stepwise.push_back(std::move(step[0]));
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::vector<float> expected(reference.begin() + ptrdiff_t(i * layout.vocabSize),
            reference.begin() + ptrdiff_t((i + 1) * layout.vocabSize));
        EXPECT_LE(maxDifference(batched[i], expected), 1e-4f) << "batched logits at " << i;
        EXPECT_LE(maxDifference(stepwise[i], expected), 1e-4f) << "cached logits at " << i;
    }
    // Feeding token by token and ranking only the best next tokens (where the processor can screen
    // the logits in 8 bits) picks the same tokens with the same logits.
    auto ranked = model.openDecoder(encoded);
    // Asking only for row 2 returns the logits after the third token; feedNext then continues from
    // that point.
    ASSERT_EQ(ranked->feed({tokens.begin(), tokens.begin() + 3}, {2}).size(), 1u);
    const std::vector<uint8_t> allowed(size_t(layout.vocabSize), 1);
    for (size_t i = 3; i < tokens.size(); ++i) {
        const NextTokens next = ranked->feedNext(tokens[i], allowed, 5);
        // stepwise[i] holds the full logits after token i, so rankLogits over it is the reference
        // for feeding that token.
        const NextTokens expected = rankLogits(stepwise[i], allowed, 5);
        EXPECT_EQ(next.ids, expected.ids) << "ranked at " << i;
        EXPECT_EQ(next.logits, expected.logits) << "ranked at " << i;
        EXPECT_NEAR(next.logSumExp, expected.logSumExp, 3e-4) << "ranked at " << i;
    }
    // A window's initial tokens at once: the next token ranked and a probe's log-probability as the
    // full rows of logits give them.
    auto unscreened = model.openDecoder(encoded);
    const std::vector<int> prompt(tokens.begin(), tokens.begin() + 4);
    const auto rows = unscreened->feed(prompt, {0, 3});
    ASSERT_EQ(rows.size(), 2u);
    const int probe = tokens.back();
    const std::vector<uint8_t> allowedAtStart = [&] {
        std::vector<uint8_t> some = allowed;
        // Forbidding the best token after the prompt shows that feedPrompt's mask takes effect.
        some[size_t(rankLogits(rows[1], allowed, 1).ids.front())] = 0; // the best one suppressed
        return some;
    }();
    // A fresh session takes the four prompt tokens. Its ranking is compared with the row after the
    // last prompt token, rows[1] at position 3. Its probe log-probability is compared with the row
    // at position 0, the value of the second argument.
    const auto outcome = model.openDecoder(encoded)->feedPrompt(prompt, 0, probe, allowedAtStart, 5);
    ASSERT_TRUE(outcome.has_value());
    const NextTokens expected = rankLogits(rows[1], allowedAtStart, 5);
    EXPECT_EQ(outcome->next.ids, expected.ids);
    ASSERT_EQ(outcome->next.logits.size(), expected.logits.size());
    for (size_t i = 0; i < expected.logits.size(); ++i) // two rows at once sum in another order than one
        EXPECT_NEAR(outcome->next.logits[i], expected.logits[i], 1e-5f) << "prompt's next at rank " << i;
    EXPECT_NEAR(outcome->next.logSumExp, expected.logSumExp, 3e-4);
    // The probe's log-probability is its logit minus the log-sum-exp of that full row.
    EXPECT_NEAR(outcome->probeLogProb, double(rows[0][size_t(probe)]) - logSumExp(rows[0].data(), int64_t(rows[0].size())), 3e-4);

    // The logits are not trivially flat: the checkpoint's weights shape them.
    const auto [low, high] = std::minmax_element(batched.back().begin(), batched.back().end());
    EXPECT_GT(*high - *low, 1.0f);
}

// Each instance is named by dtypeName of its weight type, so a failure shows which checkpoint
// differs.
INSTANTIATE_TEST_SUITE_P(Checkpoints, TorchReferenceTest, ::testing::ValuesIn(referenceCheckpoints()),
    [](const auto& info) { return std::string(dtypeName(info.param.dtype)); });

TEST(ModelTest, DecoderRefusesTokensBeyondItsContext)
{
    QTemporaryDir dir;
    CheckpointLayout layout;
    // A context of 8 positions, with a single encoder layer and a single decoder layer.
    layout.targetPositions = 8;
    layout.encoderLayers = 1;
    layout.decoderLayers = 1;
    ASSERT_EQ(writeCheckpoint(dir.path(), layout), QString());
    auto model = Model::load(dir.path());
    ASSERT_TRUE(model.ok()) << model.error().message.toStdString();
    // 1500 by 64 encoder states, matching the checkpoint's width, all 0.1.
    auto session = (*model)->openDecoder(std::vector<float>(size_t(1500 * 64), 0.1f));
    EXPECT_EQ(session->feed({1, 2, 3, 4, 5, 6}, {5}).size(), 1u);
    // 6 positions are already taken, so 3 more would make 9. The refusal returns no rows.
    EXPECT_TRUE(session->feed({7, 8, 9}, {2}).empty()) << "9 positions do not fit a context of 8";
    EXPECT_TRUE(session->feed({51866}, {0}).empty()) << "an id outside the vocabulary";
    // The two refused feeds left the session at 6 positions, so 2 more fill it to exactly 8 and
    // are accepted.
    EXPECT_EQ(session->feed({7, 8}, {1}).size(), 1u);
    session->reset();
    // After reset all 8 positions fit in a single feed, which asks for the last row, 7.
    EXPECT_EQ(session->feed({1, 2, 3, 4, 5, 6, 7, 8}, {7}).size(), 1u);
}

TEST(ModelTest, SinusoidalPositionsFollowWhisper)
{
    const std::vector<float> table = sinusoidalPositions(1500, 64);
    // The log-timescale increment divides ln 10000 by half the width minus one, 64/2 - 1 = 31.
    const double increment = std::log(10000.0) / 31.0;
    for (int p : {0, 1, 777, 1499})
        for (int i : {0, 5, 31}) {
            // Channel i holds sin(p·exp(-increment·i)) and channel 32 + i the matching cosine.
            EXPECT_NEAR(table[size_t(p * 64 + i)], std::sin(p * std::exp(-increment * i)), 2e-4);
            EXPECT_NEAR(table[size_t(p * 64 + 32 + i)], std::cos(p * std::exp(-increment * i)), 2e-4);
        }
}

TEST(ModelTest, TranscribesThroughTheRealModel)
{
    QTemporaryDir dir;
    CheckpointLayout layout;
    layout.dtype = DType::F16;
    ASSERT_EQ(writeCheckpoint(dir.path(), layout), QString());
    auto loaded = Model::load(dir.path());
    ASSERT_TRUE(loaded.ok());
    Model& model = **loaded;
    // 35 seconds at 16000 samples per second, longer than one 30-second window, yet at most two
    // segments are allowed.
    const std::vector<float> samples = speechLikeSignal(16000 * 35);

    DecodingOptions options;
    options.language = QStringLiteral("fr");
    // The prompt tokens come from the tokenizer's own encoding of a short word list.
    options.promptTokens = model.tokenizer()->encode(QStringLiteral("email, file, folder"));
    auto segments = transcribe(model, samples, options);
    ASSERT_TRUE(segments.ok()) << segments.error().message.toStdString();
    ASSERT_LE(segments->size(), 2u);
    for (const Segment& segment : *segments) {
        EXPECT_EQ(segment.language, QStringLiteral("fr"));
        EXPECT_FALSE(segment.tokens.empty());
        EXPECT_LE(segment.tokens.size(), 224u);
        for (int id : segment.tokens)
            EXPECT_LT(id, model.tokenizer()->special().endOfText);
        EXPECT_EQ(segment.text, model.tokenizer()->decode(segment.tokens));
        EXPECT_GE(segment.noSpeechProb, 0.0f);
        EXPECT_LE(segment.noSpeechProb, 1.0f);
    }
    // The same input and seed decode the same way.
    auto again = transcribe(model, samples, options);
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again->size(), segments->size());
    for (size_t i = 0; i < segments->size(); ++i)
        EXPECT_EQ((*again)[i].tokens, (*segments)[i].tokens);

    // The flag is already set before transcribe starts, so it must report cancellation instead of
    // producing segments.
    std::atomic<bool> cancel{true};
    auto cancelled = transcribe(model, samples, options, &cancel);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().message.contains(QLatin1String("cancelled")));
}

TEST(ModelTest, TensorNamesWithoutTheModelPrefixLoadTheSame)
{
    QTemporaryDir prefixed, bare;
    CheckpointLayout layout;
    layout.encoderLayers = layout.decoderLayers = 1;
    ASSERT_EQ(writeCheckpoint(prefixed.path(), layout), QString());
    // The same layout is written again with bareNames, so only the tensor names differ between the
    // two folders.
    layout.bareNames = true;
    ASSERT_EQ(writeCheckpoint(bare.path(), layout), QString());
    auto a = Model::load(prefixed.path());
    auto b = Model::load(bare.path());
    ASSERT_TRUE(a.ok() && b.ok()) << (b.ok() ? QString() : b.error().message).toStdString();
    const std::vector<float> states(size_t(1500 * 64), 0.25f);
    // Identical states and tokens must give bit-identical logits from both loads; each asks only
    // for the row after the fourth token.
    const auto logitsA = (*a)->openDecoder(states)->feed({50258, 50259, 50360, 50364}, {3});
    const auto logitsB = (*b)->openDecoder(states)->feed({50258, 50259, 50360, 50364}, {3});
    ASSERT_EQ(logitsA.size(), 1u);
    EXPECT_EQ(logitsA, logitsB);
}
