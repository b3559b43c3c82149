/*
 * Tests the numeric kernels against scalar or double-precision references: half and bfloat16
 * conversions, bulk narrowing, dot and axpy over half-precision data, GELU and softmax, the linear
 * layer for each weight type, and parallelFor's scheduling. Each test draws its inputs from a
 * fixed-seed generator, so a failure repeats on every run. Results are compared bit for bit where
 * the kernels must round exactly, and within a small tolerance where the order of summation may
 * differ.
 */
#include "ondevice/whisper/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace velnora::whisper;

TEST(KernelsTest, HalfPrecisionConversionsAgree)
{
    // Every half-precision pattern widens exactly (vector and scalar paths alike) and narrows back.
    std::vector<uint16_t> halves(65536);
    for (int i = 0; i < 65536; ++i)
        halves[size_t(i)] = uint16_t(i);
    std::vector<float> wide(halves.size());
    toFloat(Matrix{DType::F16, halves.data(), 256, 256}, 0, 256, wide.data());
    for (int i = 0; i < 65536; ++i) {
        const float scalar = halfToFloat(uint16_t(i));
        // NaN payloads need not survive widening, so a NaN is only checked to stay NaN. Every
        // other pattern is compared bitwise, which also tells +0 from -0, and must then narrow
        // back to the same pattern.
        if (std::isnan(scalar)) {
            ASSERT_TRUE(std::isnan(wide[size_t(i)])) << i;
            continue;
        }
        ASSERT_EQ(std::memcmp(&scalar, &wide[size_t(i)], 4), 0) << "pattern " << i;
        ASSERT_EQ(floatToHalf(scalar), uint16_t(i)) << "pattern " << i;
    }
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloat(0xC000), -2.0f);
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
    // 1 + 2^-11 lies exactly halfway between 1.0 and the next half above it, 1 + 2^-10. The tie
    // goes to the even mantissa, 0x3C00.
    EXPECT_EQ(floatToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00) << "ties round to even";
    // 65520 is halfway between the largest finite half, 65504, and 65536. Rounding to even goes
    // up, and 65536 does not fit, so the result is infinity.
    EXPECT_EQ(floatToHalf(65520.0f), 0x7C00) << "overflow becomes infinity";

    // bfloat16 patterns are the top 16 bits of a float, so they widen exactly by appending zero
    // bits.
    const std::vector<uint16_t> brain{0x3F80, 0xC040, 0x0000, 0x4049};
    std::vector<float> widened(brain.size());
    toFloat(Matrix{DType::BF16, brain.data(), 1, 4}, 0, 1, widened.data());
    EXPECT_EQ(widened, (std::vector<float>{1.0f, -3.0f, 0.0f, 3.140625f}));
}

TEST(KernelsTest, HalfPrecisionCachesNarrowAndReadBackExactly)
{
    // Narrowing in bulk rounds as floatToHalf does, and the dot product and axpy over half-precision
    // values equal the float versions over the widened values, for lengths around every vector tail.
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    for (const int64_t n : {1, 7, 8, 9, 15, 16, 17, 33, 1500}) {
        std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = normal(random);
            b[i] = normal(random);
        }
        // Putting the tie in slot 0 makes every length, even n = 1, exercise round-to-even in
        // toHalf.
        b[0] = 1.0f + std::ldexp(1.0f, -11); // a tie, which rounds to even
        std::vector<uint16_t> half(static_cast<size_t>(n));
        toHalf(b.data(), n, half.data());
        std::vector<float> widened(static_cast<size_t>(n));
        for (size_t i = 0; i < half.size(); ++i) {
            ASSERT_EQ(half[i], floatToHalf(b[i])) << "n " << n << " at " << i;
            widened[i] = halfToFloat(half[i]);
        }
        // The half-precision dot product may sum in another order than the float one, so it gets a
        // tolerance that grows with n. axpy touches each element once and must match exactly.
        EXPECT_NEAR(dot(a.data(), half.data(), n), dot(a.data(), widened.data(), n), 1e-5f * float(n)) << n;
        std::vector<float> fromHalf = a, fromFloat = a;
        axpy(0.75f, half.data(), fromHalf.data(), n);
        axpy(0.75f, widened.data(), fromFloat.data(), n);
        EXPECT_EQ(fromHalf, fromFloat) << n;
    }
}

TEST(KernelsTest, ElementwiseFunctionsMatchDoublePrecision)
{
    std::vector<float> x;
    for (float v = -12.0f; v <= 12.0f; v += 0.01f)
        x.push_back(v);
    std::vector<float> gelu = x;
    geluInPlace(gelu.data(), int64_t(gelu.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        // The reference is GELU's exact erf form evaluated in double, so whatever geluInPlace
        // computes must stay within a relative 1e-6 of it over -12 to 12.
        const double expected = 0.5 * x[i] * (1.0 + std::erf(double(x[i]) / std::sqrt(2.0)));
        ASSERT_NEAR(gelu[i], expected, 1e-6 * std::max(1.0, std::abs(expected))) << "gelu(" << x[i] << ")";
    }

    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 8.0f);
    std::vector<float> logits(1501);
    for (float& v : logits)
        v = normal(random);
    // A -inf logit must come out as probability 0 without turning the sum into NaN.
    logits[7] = -INFINITY;
    std::vector<float> softmax = logits;
    softmaxInPlace(softmax.data(), int64_t(softmax.size()));
    // The reference subtracts the maximum before exponentiating, in double, so it stays finite for
    // logits drawn with standard deviation 8.
    double maximum = -INFINITY, sum = 0;
    for (float v : logits)
        maximum = std::max(maximum, double(v));
    for (float v : logits)
        sum += std::exp(double(v) - maximum);
    for (size_t i = 0; i < logits.size(); ++i)
        ASSERT_NEAR(softmax[i], std::exp(double(logits[i]) - maximum) / sum, 1e-6) << i;
}

TEST(KernelsTest, LinearPathsAgreeForEveryWeightType)
{
    // Small batches use the direct kernel, large ones BLAS; both must give x·Wᵀ + b.
    // 96 columns take the unrolled single-row loop, 75 the general loop with a scalar tail.
    for (const int64_t cols : {96, 75}) {
    std::mt19937 random(9);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const int64_t rows = 37;
    // x holds 20 input rows, enough for the largest batch, n = 20.
    std::vector<float> weights(static_cast<size_t>(rows * cols)), bias(static_cast<size_t>(rows)), x(static_cast<size_t>(20 * cols));
    for (auto* v : {&weights, &bias, &x})
        for (float& f : *v)
            f = normal(random);
    std::vector<uint16_t> half(weights.size()), brain(weights.size());
    // Each weight is rounded to half, then cut to its top 16 bits (the bfloat16 pattern), and the
    // half copy is taken again from the cut value. The F32, F16 and BF16 matrices then hold the
    // same numbers, so one double-precision expectation serves all three.
    for (size_t i = 0; i < weights.size(); ++i) {
        half[i] = floatToHalf(weights[i]);
        weights[i] = halfToFloat(half[i]); // make all three types hold the same values
        uint32_t bits;
        std::memcpy(&bits, &weights[i], 4);
        brain[i] = uint16_t(bits >> 16);
        bits &= 0xFFFF0000u;
        std::memcpy(&weights[i], &bits, 4);
        half[i] = floatToHalf(weights[i]);
    }
    for (const int64_t n : {1, 3, 20}) {
        std::vector<double> expected(size_t(n * rows));
        for (int64_t i = 0; i < n; ++i)
            for (int64_t r = 0; r < rows; ++r) {
                // Expected element (i, r) is bias r plus the dot product of input row i with
                // weight row r, stored n rows by `rows` columns.
                double sum = bias[size_t(r)];
                for (int64_t c = 0; c < cols; ++c)
                    sum += double(x[size_t(i * cols + c)]) * weights[size_t(r * cols + c)];
                expected[size_t(i * rows + r)] = sum;
            }
        for (const Matrix& m : {Matrix{DType::F32, weights.data(), rows, cols}, Matrix{DType::F16, half.data(), rows, cols},
                 Matrix{DType::BF16, brain.data(), rows, cols}}) {
            std::vector<float> y(size_t(n * rows));
            linear(m, bias.data(), x.data(), n, y.data());
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_NEAR(y[i], expected[i], 1e-4) << dtypeName(m.dtype) << ", " << n << " rows, element " << i;
        }
    }
    }
}

// Back-to-back jobs of every size, from two callers at once: each index runs exactly once, and
// none of it after parallelFor has returned (a worker waking late for a finished job must not
// take a task of the next one).
TEST(KernelsTest, ParallelForRunsEachIndexOnceAndIsDoneWhenItReturns)
{
    const auto caller = [](int seed, std::atomic<bool>& failed) {
        // 64 counters cover the largest count, since 1 + (job*7 + seed) % 64 is at most 64. For
        // example, job 10 with seed 3 gives 1 + 73 % 64 = 10.
        std::vector<std::atomic<int>> runs(64);
        for (int job = 0; job < 4000 && !failed; ++job) {
            const int64_t count = 1 + (job * 7 + seed) % 64;
            for (int64_t i = 0; i < count; ++i)
                runs[size_t(i)] = 0;
            parallelFor(count, [&](int64_t first, int64_t end) {
                for (int64_t i = first; i < end; ++i)
                    runs[size_t(i)].fetch_add(1);
            }, 1 + job % 4);
            for (int64_t i = 0; i < count; ++i) {
                if (runs[size_t(i)].load() != 1)
                    failed = true;
            }
        }
    };
    std::atomic<bool> failed{false};
    // The second caller starts from seed 3, so the two threads issue jobs of different sizes at
    // the same time. failed is shared, so a failure in either thread ends both loops early.
    std::thread other(caller, 3, std::ref(failed));
    caller(0, failed);
    other.join();
    EXPECT_FALSE(failed);
}
