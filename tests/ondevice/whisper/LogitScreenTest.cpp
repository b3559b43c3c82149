/*
 * Tests LogitScreen, which ranks the best next tokens from coarse 8-bit scores of a projection
 * matrix, against rankLogits over the full linear product. The weights are stored as F16, BF16 or
 * F32, with random, near-duplicate or outlier rows. Inputs come with and without one large
 * channel. The screened top-k ids and logits must equal the full product's exactly, and the
 * log-sum-exp and single-token log-probabilities must agree closely. build returns null on
 * processors without AVX-512 VNNI, where the tests skip, and for weights with no finite bound.
 */
#include "ondevice/whisper/LogitScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace velnora::whisper;

namespace {

// Weights stored as `dtype`, with the full product's logits for comparison.
struct Projection {
    // dtype chooses which buffer matrix() exposes. f32 always keeps the values as given; halves is
    // filled only for F16 and BF16.
    DType dtype;
    int64_t rows, cols;
    std::vector<float> f32;
    std::vector<uint16_t> halves;

    Matrix matrix() const
    {
        return dtype == DType::F32 ? Matrix{dtype, f32.data(), rows, cols} : Matrix{dtype, halves.data(), rows, cols};
    }
};

Projection makeProjection(DType dtype, int64_t rows, int64_t cols, const std::vector<float>& values)
{
    Projection p{dtype, rows, cols, values, {}};
    if (dtype == DType::F16) {
        for (float v : values)
            p.halves.push_back(floatToHalf(v));
    } else if (dtype == DType::BF16) {
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            // bfloat16 by truncation: the top 16 bits of the float, with no rounding.
            p.halves.push_back(uint16_t(bits >> 16));
        }
    }
    return p;
}

enum class Rows { Random, NearDuplicates, Outliers };

std::vector<float> makeRows(Rows kind, int64_t rows, int64_t cols, std::mt19937& random)
{
    std::normal_distribution<float> normal(0.0f, 0.02f);
    std::vector<float> w(static_cast<size_t>(rows * cols));
    for (float& v : w)
        v = normal(random);
    if (kind == Rows::NearDuplicates) {
        // Groups of 16 rows that differ by less than one 8-bit step: their coarse scores tie or
        // come out in the wrong order, and only the exact pass can tell them apart.
        for (int64_t r = 0; r < rows; ++r) {
            // Each row copies the first row of its group of 16, scaled per column by 1 - 0.001k, 1
            // or 1 + 0.001k, where k = r % 16. For example, row 19 is row 16 times 0.997, 1 or
            // 1.003 depending on the column.
            const int64_t base = r - r % 16;
            for (int64_t j = 0; j < cols; ++j)
                w[size_t(r * cols + j)] = w[size_t(base * cols + j)] * (1.0f + 1e-3f * float(r % 16) * ((j % 3) - 1.0f));
        }
    } else if (kind == Rows::Outliers) {
        // One large weight per row coarsens the whole row's 8-bit copy.
        for (int64_t r = 0; r < rows; ++r)
            w[size_t(r * cols + (r * 7) % cols)] = (r % 2 ? 1.0f : -1.0f) * float(1 + r % 5);
    }
    return w;
}

std::vector<float> makeInput(int64_t cols, bool outlier, std::mt19937& random)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(cols));
    for (float& v : x)
        v = normal(random);
    if (outlier)
        x[size_t(cols / 3)] = 60.0f; // layer-norm outputs have a few such channels
    return x;
}

} // namespace

TEST(LogitScreenTest, RanksExactlyAsTheFullProduct)
{
    struct Case {
        const char* name;
        DType dtype;
        int64_t rows, cols;
        Rows kind;
    };
    const Case cases[] = {
        {"random F16 rows", DType::F16, 3001, 1280, Rows::Random},
        {"width not a whole group", DType::F16, 1500, 80, Rows::Random},
        {"near-duplicate rows", DType::F16, 2048, 384, Rows::NearDuplicates},
        {"rows with an outlier weight", DType::F16, 2000, 256, Rows::Outliers},
        {"BF16 rows", DType::BF16, 1000, 128, Rows::NearDuplicates},
        {"F32 rows", DType::F32, 1000, 200, Rows::Random},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        const Projection p = makeProjection(c.dtype, c.rows, c.cols, makeRows(c.kind, c.rows, c.cols, random));
        const auto screen = LogitScreen::build(p.matrix());
        if (!screen)
            GTEST_SKIP() << "this processor has no AVX-512 VNNI; decoding computes every logit";
        // Twelve trials cover every pairing of the two input kinds (trial % 2) with the three
        // masks (trial % 3) twice.
        for (int trial = 0; trial < 12; ++trial) {
            const std::vector<float> x = makeInput(c.cols, trial % 2 == 1, random);
            std::vector<float> logits(size_t(c.rows));
            // A null bias makes the reference logits the bare product x·Wᵀ.
            linear(p.matrix(), nullptr, x.data(), 1, logits.data());
            std::vector<uint8_t> allowed(size_t(c.rows), 1);
            if (trial % 3 == 1) { // the best rows forbidden, as suppressed tokens are
                // Forbidding the three best rows forces the screen to look past its top
                // candidates.
                const NextTokens best = rankLogits(logits, allowed, 3);
                for (int id : best.ids)
                    allowed[size_t(id)] = 0;
            } else if (trial % 3 == 2) {
                for (size_t r = 0; r < allowed.size(); ++r)
                    allowed[r] = random() % 4 != 0;
            }
            for (int k : {1, 5}) {
                const std::string where = std::string(c.name) + ", trial " + std::to_string(trial) + ", k " + std::to_string(k);
                const NextTokens expected = rankLogits(logits, allowed, k);
                const NextTokens screened = screen->rank(p.matrix(), x.data(), allowed, k);
                ASSERT_EQ(screened.ids, expected.ids) << where;
                // Exact equality means the 8-bit scores may only choose candidates: the logits
                // reported for them must match linear's bit for bit.
                ASSERT_EQ(screened.logits, expected.logits) << where;
                // The rest enter the log-sum at their 8-bit scores, whose errors average out: here,
                // with a few thousand rows of near-equal logits, the sum moves by up to ~1e-3; over a
                // real vocabulary far less, well below what the thresholds on log-probabilities notice.
                EXPECT_NEAR(screened.logSumExp, expected.logSumExp, 2e-3) << where;
            }
            // A probe's log-probability over every row, as the no-speech check asks for it.
            const double total = logSumExp(logits.data(), c.rows);
            // The first, middle and last rows, so both ends of the matrix are probed.
            for (const int64_t token : {int64_t(0), c.rows / 2, c.rows - 1})
                EXPECT_NEAR(screen->logProbability(p.matrix(), x.data(), int(token)), double(logits[size_t(token)]) - total, 2e-3)
                    << c.name << ", trial " << trial << ", token " << token;
        }
    }
}

TEST(LogitScreenTest, EdgeInputsRankLikeTheFullProduct)
{
    std::mt19937 random(3);
    const int64_t rows = 500, cols = 96;
    const Projection p = makeProjection(DType::F16, rows, cols, makeRows(Rows::Random, rows, cols, random));
    const auto screen = LogitScreen::build(p.matrix());
    if (!screen)
        GTEST_SKIP() << "this processor has no AVX-512 VNNI";
    struct Case {
        const char* name;
        std::vector<float> x;
        std::vector<uint8_t> allowed;
    };
    std::vector<uint8_t> one(size_t(rows), 0);
    // Only row 123 is allowed, so that single candidate must be returned whatever its score.
    one[123] = 1;
    const Case cases[] = {
        {"zero input: every logit ties", std::vector<float>(size_t(cols), 0.0f), std::vector<uint8_t>(size_t(rows), 1)},
        {"one token allowed", makeInput(cols, false, random), one},
        {"no token allowed", makeInput(cols, false, random), std::vector<uint8_t>(size_t(rows), 0)},
        {"an infinite input", [&] {
             auto x = makeInput(cols, false, random);
             x[5] = INFINITY;
             return x;
         }(),
            std::vector<uint8_t>(size_t(rows), 1)},
    };
    for (const Case& c : cases) {
        std::vector<float> logits(static_cast<size_t>(rows));
        linear(p.matrix(), nullptr, c.x.data(), 1, logits.data());
        const NextTokens expected = rankLogits(logits, c.allowed, 5);
        const NextTokens screened = screen->rank(p.matrix(), c.x.data(), c.allowed, 5);
        EXPECT_EQ(screened.ids, expected.ids) << c.name;
        EXPECT_EQ(screened.logits, expected.logits) << c.name;
        // Token id rows is one past the last row; its log-probability must come out as -inf.
        EXPECT_EQ(screen->logProbability(p.matrix(), c.x.data(), int(rows)), -INFINITY) << c.name << ": no such token";
        // With an infinite input the expected log-sum-exp can be NaN, which no equality check
        // accepts, so NaN is checked separately.
        if (std::isnan(expected.logSumExp))
            EXPECT_TRUE(std::isnan(screened.logSumExp)) << c.name;
        else
            EXPECT_EQ(screened.logSumExp, expected.logSumExp) << c.name;
    }
}

TEST(LogitScreenTest, WeightsWithoutABoundAreNotScreened)
{
    // Ten rows of 64 columns with one infinite weight: the matrix has no finite bound, so build
    // must decline it.
    std::vector<float> w(64 * 10, 0.01f);
    w[200] = INFINITY;
    const Projection p = makeProjection(DType::F32, 10, 64, w);
    EXPECT_EQ(LogitScreen::build(p.matrix()), nullptr);
}
