#pragma once

#include "ondevice/whisper/Decoding.h"
#include "ondevice/whisper/Kernels.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velnora::whisper {

// Ranks the output projection's logits while reading half the bytes per token: every row is
// first scored from an 8-bit copy with a proven error bound, and only the rows whose
// bound reaches the best ones are computed exactly from the weights. The ranking is exactly the
// one the full product gives; the log-sum over the rest uses their 8-bit scores.
class LogitScreen {
public:
    // Null where the processor has no 8-bit dot-product instructions (AVX-512 VNNI).
    static std::unique_ptr<LogitScreen> build(const Matrix& projection);

    // rankLogits() of projection·x (x: projection.cols values); k at most kMaxRanked.
    NextTokens rank(const Matrix& projection, const float* x, const std::vector<uint8_t>& allowed, int k) const;

    // log softmax(projection·x)[token]: the token's logit exact, the log-sum as rank() makes it.
    double logProbability(const Matrix& projection, const float* x, int token) const;

    static constexpr int kMaxRanked = 64;

private:
    LogitScreen() = default;

    int64_t m_rows = 0;
    int64_t m_cols = 0;
    int64_t m_stride = 0; // cols rounded up to whole groups
    std::vector<int8_t> m_codes; // rows × stride: round(w / scale)
    std::vector<float> m_scales; // per row: the largest |w| / 127
    std::vector<float> m_absSums; // per row: Σ |scale · code|
};

} // namespace velnora::whisper
