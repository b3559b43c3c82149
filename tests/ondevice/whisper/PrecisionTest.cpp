#include "WhisperTestSupport.h"

#include "ondevice/whisper/Model.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace velnora::whisper;
using namespace velnora::whisper::test;

namespace {

// The smallest cosine similarity between matching rows (frames) of two row-major matrices.
double worstRowCosine(const std::vector<float>& a, const std::vector<float>& b, int64_t width)
{
    double worst = 1.0;
    for (size_t row = 0; row * size_t(width) < a.size(); ++row) {
        double ab = 0, aa = 0, bb = 0;
        for (int64_t j = 0; j < width; ++j) {
            const double x = a[row * size_t(width) + size_t(j)], y = b[row * size_t(width) + size_t(j)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        worst = std::min(worst, ab / std::sqrt(aa * bb));
    }
    return worst;
}

// A reference token sequence read through the decoder: the greedy choice after each token and
// the average log-probability of the token that follows.
struct TokenReading {
    std::vector<std::vector<float>> logits;
    std::vector<int> greedy;
    double averageLogProb = 0;
};

TokenReading readTokens(const Model& model, const std::vector<float>& encoded, const std::vector<int>& tokens)
{
    std::vector<int> rows(tokens.size() - 1);
    std::iota(rows.begin(), rows.end(), 0);
    TokenReading reading;
    reading.logits = model.openDecoder(encoded)->feed(tokens, rows);
    const auto& logits = reading.logits;
    for (size_t i = 0; i < logits.size(); ++i) {
        const std::vector<float>& row = logits[i];
        reading.greedy.push_back(int(std::max_element(row.begin(), row.end()) - row.begin()));
        reading.averageLogProb += row[size_t(tokens[i + 1])] - logSumExp(row.data(), int64_t(row.size()));
    }
    reading.averageLogProb /= double(logits.size());
    return reading;
}

} // namespace

// 8-bit products against float on the reference checkpoints and inputs (those checked against
// PyTorch): the encoder's output at cosine ≥ 0.999 for every frame, the same greedy choice after
// every reference token (but near-ties), and the reference tokens' average log-probability within 0.02.
class PrecisionAgreementTest : public ::testing::TestWithParam<CheckpointLayout> {};

TEST_P(PrecisionAgreementTest, EightBitsAgreeWithFloat)
{
    const CheckpointLayout layout = GetParam();
    QTemporaryDir dir;
    ASSERT_EQ(writeCheckpoint(dir.path(), layout), QString());
    auto exact = Model::load(dir.path(), Precision::Exact);
    auto narrow = Model::load(dir.path(), Precision::Int8);
    ASSERT_TRUE(exact.ok() && narrow.ok());
    EXPECT_EQ((*narrow)->precision(), Precision::Int8);

    const std::vector<float> samples = speechLikeSignal(16000 * 3 + 123);
    const LogMel window = sliceFrames(logMelSpectrogram(samples, layout.melBins, kWindowSamples), 0, kWindowFrames);
    const std::vector<float> reference = (*exact)->encode(window);
    const std::vector<float> encoded = (*narrow)->encode(window);
    ASSERT_EQ(encoded.size(), reference.size());
    EXPECT_NE(encoded, reference) << "the 8-bit model computes in 8 bits";
    const double cosine = worstRowCosine(encoded, reference, layout.dModel);
    EXPECT_GE(cosine, 0.999);

    const SpecialTokens& s = (*exact)->tokenizer()->special();
    std::vector<int> tokens{s.startOfTranscript, s.languages.front().second, s.transcribe, s.noTimestamps};
    for (int id : (*exact)->tokenizer()->encode(QStringLiteral(" The quick brown fox")))
        tokens.push_back(id);
    tokens.push_back(s.endOfText);
    const TokenReading expected = readTokens(**exact, reference, tokens);
    const TokenReading reading = readTokens(**narrow, encoded, tokens);
    // The same greedy choice after every token, but where float itself sees a near-tie: random
    // weights give nearly flat logits, and two of them may lie closer than any 8-bit error.
    constexpr float kTie = 0.005f;
    int ties = 0;
    float deviation = 0;
    for (size_t i = 0; i < expected.greedy.size(); ++i) {
        const std::vector<float>& row = expected.logits[i];
        for (size_t j = 0; j < row.size(); ++j)
            deviation = std::max(deviation, std::abs(row[j] - reading.logits[i][j]));
        if (reading.greedy[i] == expected.greedy[i])
            continue;
        const float margin = row[size_t(expected.greedy[i])] - row[size_t(reading.greedy[i])];
        EXPECT_LT(margin, kTie) << "after token " << i << ": " << reading.greedy[i] << " instead of " << expected.greedy[i];
        ++ties;
    }
    EXPECT_LE(ties, 1) << "near-ties are rare";
    EXPECT_LE(deviation, 0.1f) << "largest logit difference";
    const double logProb = std::abs(reading.averageLogProb - expected.averageLogProb);
    EXPECT_LE(logProb, 0.02);

    // Free-running greedy decoding of the same input, reported: random weights give nearly flat
    // logits, so a long decode may part where two tokens are almost tied.
    DecodingOptions options;
    options.language = QStringLiteral("en");
    options.maxFallbacks = 0;
    options.sampleLength = 48;
    const auto free = transcribe(**exact, samples, options);
    const auto freeNarrow = transcribe(**narrow, samples, options);
    ASSERT_TRUE(free.ok() && freeNarrow.ok() && free->size() == 1 && freeNarrow->size() == 1);
    const std::vector<int>& a = free->front().tokens;
    const std::vector<int>& b = freeNarrow->front().tokens;
    const size_t same = size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    std::printf("  worst frame cosine %.6f; after the %zu reference tokens: %zu greedy choices the same (%d near-ties), logits "
                "within %.4f, log-probability off by %.4f; free-running greedy: %zu of %zu tokens the same, average "
                "log-probability off by %.4f\n",
        cosine, expected.greedy.size(), expected.greedy.size() - size_t(ties), ties, deviation, logProb, same, a.size(),
        std::abs(free->front().avgLogProb - freeNarrow->front().avgLogProb));
}

INSTANTIATE_TEST_SUITE_P(Checkpoints, PrecisionAgreementTest, ::testing::ValuesIn(referenceCheckpoints()),
    [](const auto& info) { return std::string(dtypeName(info.param.dtype)); });

TEST(PrecisionTest, FastMeansEightBitsWhereTheProcessorHasVnni)
{
    const Isa best = bestIsa(NarrowType::Int8);
    const bool vnni = best == Isa::AvxVnni || best == Isa::Avx512Vnni || best == Isa::Avx512Bf16;
    EXPECT_EQ(fastPrecision(), vnni ? Precision::Int8 : Precision::Exact) << isaName(best);
}
