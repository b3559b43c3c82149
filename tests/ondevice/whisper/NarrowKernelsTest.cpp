/*
 * Checks the narrowed matrix kernels in three ways: each instruction set against the scalar path,
 * the scalar path against a double-precision product, and the narrowing of inputs. Every product
 * goes through narrowRows and then linear with the same instruction set. Sets the processor lacks
 * are skipped, and the first test reports them by name. Int8 results must match bit for bit.
 * BFloat16 results must fall within a tolerance that scales with the size of the terms.
 */
#include "ondevice/whisper/NarrowKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace velnora::whisper;

namespace {

constexpr Isa kEveryIsa[] = {Isa::Scalar, Isa::Avx2, Isa::AvxVnni, Isa::Avx512Vnni, Isa::Avx512Bf16};

std::vector<float> randomValues(size_t count, uint32_t seed, float spread = 1.0f)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, spread);
    std::vector<float> values(count);
    for (float& v : values)
        v = normal(random);
    return values;
}

std::vector<float> product(const NarrowMatrix& m, const std::vector<float>& bias, const std::vector<float>& x, int64_t n, Isa isa)
{
    // Pre-filling with NaN means any output element that linear leaves unwritten fails every
    // comparison below.
    std::vector<float> y(size_t(n * m.rows), NAN);
    linear(m, bias.empty() ? nullptr : bias.data(), narrowRows(m.type, x.data(), n, m.cols, isa), y.data(), isa);
    return y;
}

// Accumulates in double from the unnarrowed weights. Output i * rows + r holds row r of input i,
// which is the same layout product uses.
std::vector<float> exactProduct(const std::vector<float>& w, const std::vector<float>& bias, const std::vector<float>& x, int64_t rows,
    int64_t cols, int64_t n)
{
    std::vector<float> y(size_t(n * rows));
    for (int64_t i = 0; i < n; ++i)
        for (int64_t r = 0; r < rows; ++r) {
            double sum = bias.empty() ? 0.0 : bias[size_t(r)];
            for (int64_t k = 0; k < cols; ++k)
                sum += double(w[size_t(r * cols + k)]) * x[size_t(i * cols + k)];
            y[size_t(i * rows + r)] = float(sum);
        }
    return y;
}

double cosine(const float* a, const float* b, int64_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (int64_t i = 0; i < count; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

// Every instruction set the processor has (and the fallbacks below it, forced) gives the scalar
// reference's result: bit for bit in 8 bits, whose sums are exact integers; to float rounding in
// bfloat16. The shapes reach every tail: partial weight blocks, tiles of one to six rows, and
// rows that are not whole 4-byte groups.
TEST(NarrowKernelsTest, EveryInstructionSetMatchesTheScalarReference)
{
    struct Shape {
        int64_t rows, cols, n;
    };
    const Shape shapes[] = {{1, 1, 1}, {15, 3, 2}, {17, 5, 7}, {67, 63, 13}, {130, 129, 6}, {64, 1283, 1}, {203, 384, 29}};
    int compared = 0;
    for (const NarrowType type : {NarrowType::Int8, NarrowType::BFloat16}) {
        for (const Shape& s : shapes) {
            // Seeds come from the shape, so each shape is reproducible. For {15, 3, 2}, the weight
            // seed is 15*7+3 = 108 and the input seed is 2*13+3 = 29.
            const std::vector<float> w = randomValues(size_t(s.rows * s.cols), uint32_t(s.rows * 7 + s.cols), 0.05f);
            const std::vector<float> x = randomValues(size_t(s.n * s.cols), uint32_t(s.n * 13 + s.cols), 2.0f);
            // Only odd row counts get a bias, so both the null-bias and the bias paths run. For
            // example, 15 rows get a bias and 130 rows do not.
            const std::vector<float> bias = s.rows % 2 ? randomValues(size_t(s.rows), 3) : std::vector<float>();
            const NarrowMatrix m = narrow(Matrix{DType::F32, w.data(), s.rows, s.cols}, type);
            const std::vector<float> reference = product(m, bias, x, s.n, Isa::Scalar);
            const std::vector<float> exact = exactProduct(w, bias, x, s.rows, s.cols, s.n);
            // The cols ≥ 63 test sits in the loop condition, so the shorter shapes run no cosine
            // check at all.
            for (int64_t i = 0; i < s.n && s.cols >= 63; ++i)
                EXPECT_GT(cosine(reference.data() + i * s.rows, exact.data() + i * s.rows, s.rows), 0.999)
                    << "row " << i << " of " << s.rows << "x" << s.cols;
            for (const Isa isa : kEveryIsa) {
                // Scalar is the reference itself. Sets that do not run this type are skipped
                // without a message.
                if (isa == Isa::Scalar || !runsOn(type, isa))
                    continue;
                if (!isaSupported(isa)) {
                    std::printf("  %s: not on this processor\n", isaName(isa));
                    continue;
                }
                ++compared;
                const std::vector<float> y = product(m, bias, x, s.n, isa);
                for (size_t j = 0; j < y.size(); ++j) {
                    if (type == NarrowType::Int8) {
                        ASSERT_EQ(y[j], reference[j]) << isaName(isa) << " " << s.rows << "x" << s.cols << " n " << s.n << " at " << j;
                    } else {
                        // Output j is row j % rows of input j / rows; with 15 rows, j = 17 is row
                        // 2 of input 1. The tolerance scales with the sum of the absolute terms
                        // rather than the result, which may cancel. The 1e-30 keeps the bound
                        // positive when every term is zero.
                        double magnitude = bias.empty() ? 0.0 : std::abs(bias[j % size_t(s.rows)]);
                        for (int64_t k = 0; k < s.cols; ++k)
                            magnitude += std::abs(w[size_t(int64_t(j % size_t(s.rows)) * s.cols + k)] * x[size_t(int64_t(j / size_t(s.rows)) * s.cols + k)]);
                        ASSERT_NEAR(y[j], reference[j], 1e-6 * magnitude + 1e-30)
                            << isaName(isa) << " " << s.rows << "x" << s.cols << " n " << s.n << " at " << j;
                    }
                }
            }
        }
    }
    // The test counts as skipped only when no vector set was compared, even though the scalar
    // check against float still ran.
    if (compared == 0)
        GTEST_SKIP() << "this processor has no vector instruction set for these kernels; the scalar one was checked against float";
}

// The narrowed inputs are the same bytes whichever instruction set made them, and decode back to
// within half a step of the input.
TEST(NarrowKernelsTest, NarrowedRowsAreTheSameOnEveryInstructionSet)
{
    for (const NarrowType type : {NarrowType::Int8, NarrowType::BFloat16}) {
        for (const int64_t cols : {1, 7, 8, 9, 31, 1500}) {
            std::vector<float> x = randomValues(size_t(3 * cols), uint32_t(cols), 4.0f);
            // A zero forces the zero case, and the negation flips a sign. When cols is 1 the index
            // wraps to 0, so it negates that same zero.
            x[0] = 0.0f;
            x[1 % size_t(cols)] = -x[1 % size_t(cols)];
            const NarrowRows reference = narrowRows(type, x.data(), 3, cols, Isa::Scalar);
            for (const Isa isa : kEveryIsa) {
                if (!isaSupported(isa))
                    continue;
                const NarrowRows rows = narrowRows(type, x.data(), 3, cols, isa);
                ASSERT_EQ(rows.values, reference.values) << isaName(isa) << " cols " << cols;
                ASSERT_EQ(rows.scales, reference.scales) << isaName(isa) << " cols " << cols;
            }
            for (int64_t i = 0; i < 3; ++i)
                for (int64_t j = 0; j < cols; ++j) {
                    const float v = x[size_t(i * cols + j)];
                    // Each row starts groups * 4 bytes after the previous one, so narrowed rows
                    // are padded to whole 4-byte groups.
                    const uint8_t* at = reference.values.data() + i * reference.groups * 4;
                    if (type == NarrowType::Int8) {
                        const float scale = reference.scales[size_t(i)];
                        // An int8 code times the row's scale must lie within half a step of the
                        // input. The 0.5001 allows for float rounding.
                        EXPECT_LE(std::abs(float(int8_t(at[j])) * scale - v), scale * 0.5001f) << cols;
                    } else {
                        uint16_t b;
                        // BFloat16 values take two bytes each; memcpy reads them without assuming
                        // alignment.
                        std::memcpy(&b, at + j * 2, 2);
                        EXPECT_EQ(b, floatToBf16(v));
                        EXPECT_LE(std::abs(bf16ToFloat(b) - v), std::abs(v) * 0x1p-8f);
                    }
                }
        }
    }
    // BFloat16 has a step of 2^-7 just above 1, so 1 + 2^-8 lies exactly halfway between 0x3F80
    // and 0x3F81 and rounds to even. Adding 2^-9 puts it past halfway, which gives 0x3F81.
    EXPECT_EQ(floatToBf16(1.0f + 0x1p-8f), 0x3F80) << "ties round to even";
    EXPECT_EQ(floatToBf16(1.0f + 0x1p-8f + 0x1p-9f), 0x3F81);
    EXPECT_EQ(floatToBf16(-3.0f), 0xC040);
    EXPECT_TRUE(std::isnan(bf16ToFloat(floatToBf16(NAN))));
}

// The largest codes over a long row: 16-bit pair sums without VNNI must not saturate, and the
// unsigned-input offset must cancel exactly.
TEST(NarrowKernelsTest, FullScaleCodesSumExactly)
{
    const int64_t rows = 19, cols = 4099;
    std::vector<float> w(size_t(rows * cols));
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t k = 0; k < cols; ++k)
            w[size_t(r * cols + k)] = (r % 3 == 0 ? -0.5f : 0.5f) * (k % 2 || r % 3 == 2 ? 1.0f : -1.0f);
    std::vector<float> x(size_t(2 * cols));
    for (int64_t k = 0; k < cols; ++k) {
        // Against the all -2 input, a +0.5 row sums to -4099, which is the full length. An
        // alternating row cancels pairwise: 2049 odd k give +1 and 2050 even k give -1, for a sum
        // of -1.
        x[size_t(k)] = -2.0f;
        x[size_t(cols + k)] = k % 2 ? 2.0f : -2.0f;
    }
    const NarrowMatrix m = narrow(Matrix{DType::F32, w.data(), rows, cols}, NarrowType::Int8);
    const std::vector<float> exact = exactProduct(w, {}, x, rows, cols, 2);
    // The scalar set is included here and is checked against the exact sums as well.
    for (const Isa isa : kEveryIsa) {
        if (!isaSupported(isa))
            continue;
        const std::vector<float> y = product(m, {}, x, 2, isa);
        for (size_t j = 0; j < y.size(); ++j)
            ASSERT_NEAR(y[j], exact[j], 1e-3 * std::abs(exact[j]) + 1e-3) << isaName(isa) << " at " << j;
    }
}

TEST(NarrowKernelsTest, BestInstructionSetIsSupported)
{
    for (const NarrowType type : {NarrowType::Int8, NarrowType::BFloat16}) {
        const Isa best = bestIsa(type);
        EXPECT_TRUE(isaSupported(best));
        EXPECT_TRUE(runsOn(type, best));
    }
    EXPECT_TRUE(isaSupported(Isa::Scalar));
    // The best set must both exist on this processor and run the type. BFloat16 never runs on
    // AVX2.
    EXPECT_FALSE(runsOn(NarrowType::BFloat16, Isa::Avx2));
}
