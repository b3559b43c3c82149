#include "core/audio/SampleConverter.h"

#include <soxr.h>

#include <cmath>

namespace velnora {
namespace {

// Beyond what any sound server offers; also keeps the resampler's ratio sane.
constexpr double maxInputRate = 768000;
constexpr int maxChannels = 32;

} // namespace

std::unique_ptr<SampleConverter> SampleConverter::create(AudioFormat input)
{
    if (!std::isfinite(input.sampleRate) || input.sampleRate <= 0 || input.sampleRate > maxInputRate
        || input.channels <= 0 || input.channels > maxChannels)
        return nullptr;
    soxr_error_t error = nullptr;
    // Silence stays exact zeros, which the FLAC encoder stores in almost nothing.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    soxr_io_spec_t spec = io;
    spec.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t resampler = soxr_create(input.sampleRate, targetRate, 1, &error, &spec, &quality, nullptr);
    if (error || !resampler)
        return nullptr;
    return std::unique_ptr<SampleConverter>(new SampleConverter(resampler, input.channels, targetRate / input.sampleRate));
}

SampleConverter::SampleConverter(soxr* resampler, int channels, double ratio)
    : m_resampler(resampler)
    , m_channels(channels)
    , m_ratio(ratio)
{
}

SampleConverter::~SampleConverter()
{
    soxr_delete(m_resampler);
}

bool SampleConverter::convert(const float* samples, std::size_t frames, std::vector<std::int16_t>& out)
{
    // Mixing down first is the same as after resampling (both are linear) and resamples one channel only.
    const float* mono = samples;
    if (m_channels > 1) {
        m_mono.resize(frames);
        const float scale = 1.0f / float(m_channels);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const float* first = samples + frame * std::size_t(m_channels);
            float sum = 0;
            for (int channel = 0; channel < m_channels; ++channel)
                sum += first[channel];
            m_mono[frame] = sum * scale;
        }
        mono = m_mono.data();
    }

    // The input is given once; the resampler may take it in several bites when the output is full.
    std::size_t consumed = 0;
    do {
        const std::size_t start = out.size();
        const std::size_t capacity = capacityFor(frames - consumed);
        out.resize(start + capacity);
        std::size_t used = 0;
        std::size_t produced = 0;
        const soxr_error_t error = soxr_process(m_resampler, mono + consumed, frames - consumed, &used,
                                                out.data() + start, capacity, &produced);
        out.resize(start + produced);
        if (error)
            return false;
        consumed += used;
        if (used == 0 && produced == 0)
            return consumed == frames;
    } while (consumed < frames);
    return true;
}

bool SampleConverter::drain(std::vector<std::int16_t>& out)
{
    constexpr std::size_t chunk = 1024;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + chunk);
        std::size_t produced = 0;
        const soxr_error_t error = soxr_process(m_resampler, nullptr, 0, nullptr, out.data() + start, chunk, &produced);
        out.resize(start + produced);
        if (error)
            return false;
        if (produced < chunk)
            return true;
    }
}

} // namespace velnora
