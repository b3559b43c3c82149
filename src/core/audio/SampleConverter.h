#pragma once

#include "core/audio/AudioCapture.h"

#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace velnora {

// Turns an input's float frames into 16 kHz mono 16-bit samples, one buffer at a time.
// The resampler keeps its state between buffers, so a take is converted as one stream.
class SampleConverter {
public:
    static constexpr double targetRate = 16000;

    // Empty when no converter can be made for that input.
    static std::unique_ptr<SampleConverter> create(AudioFormat input);
    ~SampleConverter();

    // Appends the converted samples of `frames` interleaved input frames to `out`.
    // On failure returns false; `out` may then hold part of the buffer.
    bool convert(const float* samples, std::size_t frames, std::vector<std::int16_t>& out);

    // At the end of the stream: appends what the resampler still holds back (some
    // milliseconds of filter delay). No input is taken afterwards.
    bool drain(std::vector<std::int16_t>& out);

    // Output capacity for one input buffer: the resampled length plus a margin for the filter.
    std::size_t capacityFor(std::size_t frames) const { return std::size_t(m_ratio * double(frames)) + 16; }

private:
    SampleConverter(soxr* resampler, int channels, double ratio);

    soxr* m_resampler;
    int m_channels;
    double m_ratio;
    std::vector<float> m_mono;
};

} // namespace velnora
