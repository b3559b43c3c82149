#include "ondevice/whisper/LogitScreen.h"
#include "ondevice/whisper/Intrinsics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <queue>

namespace velnora::whisper {

namespace {

// Inputs are quantised to 16 bits per group of 64, so one large value coarsens only its own group
// and the input's share of the error stays far below the weights'.
constexpr int64_t kGroup = 64;
// Rows are streamed once per token, like the weights in the layers: fetched ahead into L2.
constexpr int64_t kPrefetchAhead = 8192;

// To the nearest integer (halves away from zero) within ±limit; inlined, unlike nearbyint.
int roundWithin(float v, int limit)
{
    return std::clamp(int(v + (v < 0 ? -0.5f : 0.5f)), -limit, limit);
}

bool hasVnni()
{
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vnni");
    return supported;
#else
    return false;
#endif
}

struct QuantisedInput {
    std::vector<int16_t> codes; // x ≈ scale of its group × code
    std::vector<float> scales; // per group
    float largestScale = 0;
    double absSum = 0; // Σ |x|
};

QuantisedInput quantise(const float* x, int64_t cols, int64_t stride)
{
    QuantisedInput q;
    const int64_t groups = stride / kGroup;
    q.codes.assign(size_t(stride), 0);
    q.scales.assign(size_t(groups), 0.0f);
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t begin = g * kGroup;
        const int64_t end = std::min(cols, begin + kGroup);
        float largest = 0;
        for (int64_t j = begin; j < end; ++j) {
            largest = std::max(largest, std::abs(x[j]));
            q.absSum += std::abs(x[j]);
        }
        const float scale = largest / 32767.0f;
        const float inverse = scale > 0 ? 1.0f / scale : 0.0f;
        q.scales[size_t(g)] = scale;
        q.largestScale = std::max(q.largestScale, scale);
        for (int64_t j = begin; j < end; ++j)
            q.codes[size_t(j)] = int16_t(roundWithin(x[j] * inverse, 32767));
    }
    return q;
}

#if defined(__x86_64__)
// Adds group g of one row's score to sum: 64 products of 8-bit weights and 16-bit inputs, summed
// exactly in 32-bit lanes, then scaled.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) inline __m512 addGroup(
    const int8_t* row, int64_t g, float scale, __m512 sum, __m512i x0, __m512i x1)
{
    const int8_t* w = row + g * kGroup;
    __m512i products = _mm512_dpwssd_epi32(_mm512_setzero_si512(),
        _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w))), x0);
    products = _mm512_dpwssd_epi32(products, _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 32))), x1);
    return _mm512_fmadd_ps(_mm512_cvtepi32_ps(products), _mm512_set1_ps(scale), sum);
}

// The largest |w| of a row, or NaN when the row holds a value that is not finite.
__attribute__((target("avx512f,avx512bw"))) float largestMagnitude(const float* row, int64_t cols)
{
    __m512 largest = _mm512_setzero_ps(), probe = _mm512_setzero_ps(); // probe turns NaN at inf or NaN
    int64_t j = 0;
    for (; j + 16 <= cols; j += 16) {
        const __m512 v = _mm512_loadu_ps(row + j);
        largest = _mm512_max_ps(largest, _mm512_abs_ps(v));
        probe = _mm512_fmadd_ps(v, _mm512_setzero_ps(), probe);
    }
    float result = _mm512_reduce_max_ps(largest);
    float check = _mm512_reduce_add_ps(probe);
    for (; j < cols; ++j) {
        result = std::max(result, std::abs(row[j]));
        check += row[j] * 0.0f;
    }
    return check == 0.0f ? result : NAN;
}

// A row's 8-bit codes, round(w · inverse); returns Σ |code|.
__attribute__((target("avx512f,avx512bw"))) int64_t quantiseRow(const float* row, int64_t cols, float inverse, int8_t* codes)
{
    const __m512 scale = _mm512_set1_ps(inverse);
    const __m512i low = _mm512_set1_epi32(-127), high = _mm512_set1_epi32(127);
    __m512i sum = _mm512_setzero_si512();
    int64_t j = 0;
    for (; j + 16 <= cols; j += 16) {
        __m512i c = _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(row + j), scale));
        c = _mm512_min_epi32(_mm512_max_epi32(c, low), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + j), _mm512_cvtepi32_epi8(c));
        sum = _mm512_add_epi32(sum, _mm512_abs_epi32(c));
    }
    int64_t total = _mm512_reduce_add_epi32(sum);
    for (; j < cols; ++j) {
        const int code = roundWithin(row[j] * inverse, 127);
        codes[j] = int8_t(code);
        total += std::abs(code);
    }
    return total;
}

// out[r] = scale_r · Σ_g scale_g · Σ code_rj · code_j for rows [r0, r1), two rows at a time.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void scoreRows(const int8_t* codes, int64_t stride,
    const QuantisedInput& q, const float* rowScales, int64_t r0, int64_t r1, float* out)
{
    const int64_t groups = stride / kGroup;
    const int16_t* x = q.codes.data();
    int64_t r = r0;
    for (; r + 2 <= r1; r += 2) {
        const int8_t* a = codes + r * stride;
        const int8_t* b = a + stride;
        __m512 sumA = _mm512_setzero_ps(), sumB = _mm512_setzero_ps();
        for (int64_t g = 0; g < groups; ++g) {
            _mm_prefetch(reinterpret_cast<const char*>(a + g * kGroup + kPrefetchAhead), _MM_HINT_T1);
            _mm_prefetch(reinterpret_cast<const char*>(b + g * kGroup + kPrefetchAhead), _MM_HINT_T1);
            const __m512i x0 = _mm512_loadu_si512(x + g * kGroup);
            const __m512i x1 = _mm512_loadu_si512(x + g * kGroup + 32);
            sumA = addGroup(a, g, q.scales[size_t(g)], sumA, x0, x1);
            sumB = addGroup(b, g, q.scales[size_t(g)], sumB, x0, x1);
        }
        out[r] = rowScales[r] * _mm512_reduce_add_ps(sumA);
        out[r + 1] = rowScales[r + 1] * _mm512_reduce_add_ps(sumB);
    }
    for (; r < r1; ++r) {
        __m512 sum = _mm512_setzero_ps();
        for (int64_t g = 0; g < groups; ++g)
            sum = addGroup(codes + r * stride, g, q.scales[size_t(g)], sum, _mm512_loadu_si512(x + g * kGroup),
                _mm512_loadu_si512(x + g * kGroup + 32));
        out[r] = rowScales[r] * _mm512_reduce_add_ps(sum);
    }
}
#endif

} // namespace

std::unique_ptr<LogitScreen> LogitScreen::build(const Matrix& projection)
{
    if (!hasVnni() || projection.rows < 1 || projection.cols < 1)
        return nullptr;
    std::unique_ptr<LogitScreen> screen(new LogitScreen);
    screen->m_rows = projection.rows;
    screen->m_cols = projection.cols;
    screen->m_stride = (projection.cols + kGroup - 1) / kGroup * kGroup;
    screen->m_codes.assign(size_t(screen->m_rows * screen->m_stride), 0);
    screen->m_scales.assign(size_t(screen->m_rows), 0.0f);
    screen->m_absSums.assign(size_t(screen->m_rows), 0.0f);
    std::atomic<bool> finite{true};
#if defined(__x86_64__)
    parallelFor(projection.rows, [&](int64_t begin, int64_t end) {
        std::vector<float> row(size_t(projection.cols));
        for (int64_t r = begin; r < end && finite; ++r) {
            toFloat(projection, r, 1, row.data());
            const float largest = largestMagnitude(row.data(), projection.cols);
            if (!std::isfinite(largest)) {
                finite = false;
                return;
            }
            const float scale = largest / 127.0f;
            const int64_t absSum = quantiseRow(row.data(), projection.cols, scale > 0 ? 1.0f / scale : 0.0f,
                screen->m_codes.data() + r * screen->m_stride);
            screen->m_scales[size_t(r)] = scale;
            screen->m_absSums[size_t(r)] = float(double(absSum) * scale);
        }
    });
#endif
    if (!finite)
        return nullptr; // such weights give no bound: every logit is computed exactly
    return screen;
}

double LogitScreen::logProbability(const Matrix& projection, const float* x, int token) const
{
    if (token < 0 || token >= m_rows)
        return -INFINITY;
    const NextTokens best = rank(projection, x, std::vector<uint8_t>(size_t(m_rows), 1), 1);
    return double(dotRow(projection, token, x)) - best.logSumExp;
}

NextTokens LogitScreen::rank(const Matrix& projection, const float* x, const std::vector<uint8_t>& allowed, int k) const
{
    if (allowed.size() != size_t(m_rows) || k < 1 || k > kMaxRanked)
        return {};
    // Only the span of allowed rows is scored: the special tokens at the vocabulary's end never are.
    const auto first = std::find(allowed.begin(), allowed.end(), uint8_t(1));
    if (first == allowed.end())
        return NextTokens{{}, {}, -INFINITY};
    const int64_t begin = first - allowed.begin();
    const int64_t end = m_rows - (std::find(allowed.rbegin(), allowed.rend(), uint8_t(1)) - allowed.rbegin());
    const QuantisedInput q = quantise(x, m_cols, m_stride);
    std::vector<float> scores(static_cast<size_t>(m_rows));
    if (!std::isfinite(q.absSum)) {
        linear(projection, nullptr, x, 1, scores.data());
        return rankLogits(scores, allowed, k);
    }
#if defined(__x86_64__)
    parallelFor(end - begin, [&](int64_t from, int64_t to) {
        scoreRows(m_codes.data(), m_stride, q, m_scales.data(), begin + from, begin + to, scores.data());
    });
#endif

    // |exact − score| ≤ Σ |x_j|·|w_j − ŵ_j| + Σ |x_j − x̂_j|·|ŵ_j| ≤ scale_r/2 · Σ|x| + largest input scale/2 · Σ|ŵ|,
    // widened a little for the rounding of both sums.
    const auto bound = [&](int64_t r) {
        return float(0.505 * (double(m_scales[size_t(r)]) * q.absSum + double(q.largestScale) * m_absSums[size_t(r)]))
            + 1e-5f * std::abs(scores[size_t(r)]) + 1e-30f;
    };
    // The k-th best lower bound: no row whose upper bound stays below it can be among the k best.
    std::vector<float> highs(static_cast<size_t>(m_rows));
    std::priority_queue<float, std::vector<float>, std::greater<float>> lows;
    for (int64_t r = begin; r < end; ++r) {
        if (!allowed[size_t(r)])
            continue;
        const float margin = bound(r);
        highs[size_t(r)] = scores[size_t(r)] + margin;
        const float low = scores[size_t(r)] - margin;
        if (int(lows.size()) < k)
            lows.push(low);
        else if (low > lows.top()) {
            lows.pop();
            lows.push(low);
        }
    }
    const float threshold = int(lows.size()) < k ? -INFINITY : lows.top();
    std::vector<int> candidates;
    for (int64_t r = begin; r < end; ++r)
        if (allowed[size_t(r)] && highs[size_t(r)] >= threshold)
            candidates.push_back(int(r));
    parallelFor(int64_t(candidates.size()), [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i)
            scores[size_t(candidates[size_t(i)])] = dotRow(projection, candidates[size_t(i)], x);
    });

    NextTokens next;
    const size_t keep = std::min(candidates.size(), size_t(k));
    std::partial_sort(candidates.begin(), candidates.begin() + ptrdiff_t(keep), candidates.end(), [&](int a, int b) {
        return scores[size_t(a)] > scores[size_t(b)] || (scores[size_t(a)] == scores[size_t(b)] && a < b);
    });
    for (size_t i = 0; i < keep; ++i) {
        next.ids.push_back(candidates[i]);
        next.logits.push_back(scores[size_t(candidates[i])]);
    }
    for (int64_t r = 0; r < m_rows; ++r)
        if (!allowed[size_t(r)])
            scores[size_t(r)] = -INFINITY;
    next.logSumExp = logSumExp(scores.data(), m_rows);
    return next;
}

} // namespace velnora::whisper
