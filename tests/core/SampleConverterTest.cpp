/*
 * Checks that the sample converter turns interleaved float frames of any rate and channel count
 * into mono 16-bit samples at SampleConverter::targetRate, keeping length, pitch and level.
 * Helpers build test tones and feed them through convert in fixed-size chunks, followed by drain.
 * They measure only the middle half of the output, where the filter's start-up and tail cannot
 * skew the numbers. Further cases cover channel averaging, independence from chunk size, clipping,
 * per-buffer output capacity and refused formats.
 */
#include "core/audio/SampleConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using velnora::AudioFormat;
using velnora::SampleConverter;

namespace {

// `seconds` of interleaved frames; each channel's value comes from `channel(c, t)`.
template<typename Channel>
std::vector<float> frames(AudioFormat format, double seconds, Channel channel)
{
    // The frame count is truncated: 2 s at 22050 Hz gives 44100 frames, each holding
    // format.channels interleaved samples.
    const std::size_t count = std::size_t(seconds * format.sampleRate);
    std::vector<float> samples(count * std::size_t(format.channels));
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < format.channels; ++c)
            samples[i * std::size_t(format.channels) + std::size_t(c)] = float(channel(c, double(i) / format.sampleRate));
    }
    return samples;
}

float sine(double frequency, double t, double amplitude = 0.5)
{
    // The phase is 2π·f·t radians; the default amplitude of 0.5 keeps the tone at half of full
    // scale.
    return float(amplitude * std::sin(2 * std::numbers::pi * frequency * t));
}

// Feeds the frames in buffers of `chunk` frames, as a capture thread would.
std::vector<std::int16_t> convert(SampleConverter& converter, const std::vector<float>& samples, int channels,
                                  std::size_t chunk)
{
    std::vector<std::int16_t> out;
    const std::size_t total = samples.size() / std::size_t(channels);
    // The last chunk may be shorter: 10 frames in chunks of 4 go in as 4, 4 and 2. drain runs
    // after every chunk, so whatever the converter still holds reaches the output.
    for (std::size_t first = 0; first < total; first += chunk) {
        const std::size_t count = std::min(chunk, total - first);
        EXPECT_TRUE(converter.convert(samples.data() + first * std::size_t(channels), count, out));
    }
    EXPECT_TRUE(converter.drain(out));
    return out;
}

// Root mean square of the middle half, away from the filter's start-up.
double middleRms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    // Integer division picks the middle half: 1000 samples give indices 250 to 749.
    const std::size_t first = samples.size() / 4, last = samples.size() * 3 / 4;
    for (std::size_t i = first; i < last; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(last - first));
}

double zeroCrossingsPerSecond(const std::vector<std::int16_t>& samples)
{
    int crossings = 0;
    const std::size_t first = samples.size() / 4, last = samples.size() * 3 / 4;
    // Each sign change between neighbours is one crossing, and a 440 Hz sine crosses zero twice
    // per cycle, 880 times a second. The span's length divided by targetRate is its duration in
    // seconds.
    for (std::size_t i = first + 1; i < last; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / (double(last - first) / SampleConverter::targetRate);
}

} // namespace

TEST(SampleConverter, ConvertsAnyInputToA16kMonoSignalOfTheSameLengthAndPitch)
{
    const AudioFormat formats[] = {{48000, 2}, {44100, 2}, {44100, 1}, {16000, 1}, {8000, 1}, {96000, 6}, {22050, 4}};
    for (const AudioFormat format : formats) {
        SCOPED_TRACE(testing::Message() << format.sampleRate << " Hz, " << format.channels << " channels");
        auto converter = SampleConverter::create(format);
        ASSERT_TRUE(converter);
        // The same 440 Hz tone on every channel: the mix-down must keep its level.
        const auto input = frames(format, 2.0, [](int, double t) { return sine(440, t); });
        const auto out = convert(*converter, input, format.channels, 4096);
        // Two seconds of input must give two seconds at targetRate, within two samples.
        EXPECT_NEAR(double(out.size()), 2.0 * SampleConverter::targetRate, 2);
        // A sine of peak 0.5 scaled by 32767 has an RMS of 0.5 × 32767 / √2, about 11585.
        EXPECT_NEAR(middleRms(out), 0.5 * 32767 / std::sqrt(2.0), 200);
        EXPECT_NEAR(zeroCrossingsPerSecond(out), 880, 10);
    }
}

TEST(SampleConverter, MixesChannelsDownByAveraging)
{
    struct Case {
        const char* name;
        // A plain function pointer, to which the captureless lambdas below convert.
        float (*channel)(int, double);
        double expectedRms;
    };
    const Case cases[] = {
        {"opposite channels cancel", [](int c, double t) { return c == 0 ? sine(440, t) : -sine(440, t); }, 0},
        {"one silent channel halves the level", [](int c, double t) { return c == 0 ? sine(440, t) : 0.0f; },
         0.25 * 32767 / std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto converter = SampleConverter::create({48000, 2});
        ASSERT_TRUE(converter);
        // Averaging a 0.5 sine with silence gives a 0.25 sine, an RMS of about 5793, while
        // opposite signs average to zero.
        EXPECT_NEAR(middleRms(convert(*converter, frames({48000, 2}, 1.0, c.channel), 2, 4096)), c.expectedRms, 100);
    }
}

TEST(SampleConverter, KeepsItsStateAcrossBuffers)
{
    // A take cut into buffers of any size must come out as if converted in one piece.
    const AudioFormat format{44100, 2};
    // Channel 0 carries 300 Hz and channel 1 carries 500 Hz, both with a 3100 Hz tone at 0.2, so
    // state lost between buffers would show in the output.
    const auto input = frames(format, 1.0, [](int c, double t) { return sine(300 + 200 * c, t) + sine(3100, t, 0.2); });
    auto whole = SampleConverter::create(format);
    ASSERT_TRUE(whole);
    // A chunk of input.size() is more than the frame count, so the reference goes through in a
    // single convert call.
    const auto reference = convert(*whole, input, 2, input.size());
    for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(333), std::size_t(4096)}) {
        SCOPED_TRACE(chunk);
        auto converter = SampleConverter::create(format);
        ASSERT_TRUE(converter);
        const auto out = convert(*converter, input, 2, chunk);
        ASSERT_EQ(out.size(), reference.size());
        int largestDifference = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            largestDifference = std::max(largestDifference, std::abs(out[i] - reference[i]));
        // One step of difference is allowed for rounding.
        EXPECT_LE(largestDifference, 1);
    }
}

TEST(SampleConverter, ClipsInsteadOfWrappingAround)
{
    auto converter = SampleConverter::create({16000, 1});
    ASSERT_TRUE(converter);
    // 3.0 is three times full scale, so the output must saturate at 32767.
    const std::vector<float> loud(16000, 3.0f);
    std::vector<std::int16_t> out;
    ASSERT_TRUE(converter->convert(loud.data(), loud.size(), out));
    ASSERT_TRUE(converter->drain(out));
    ASSERT_EQ(out.size(), 16000u);
    // The middle sample is taken, away from the filter's edges.
    EXPECT_EQ(out[out.size() / 2], 32767);
}

TEST(SampleConverter, OutputCapacityOfOneBuffer)
{
    // Each expected capacity is 4096 × 16000 / rate rounded down, plus 16: at 48000 Hz that is
    // 1365 + 16 = 1381, and at 16000 Hz it is 4096 + 16 = 4112.
    const std::pair<double, std::size_t> cases[] = {{48000, 1381}, {44100, 1502}, {16000, 4112}};
    for (const auto& [rate, capacity] : cases)
        EXPECT_EQ(SampleConverter::create({rate, 1})->capacityFor(4096), capacity) << rate;
}

TEST(SampleConverter, RefusesInputsItCannotConvert)
{
    const AudioFormat formats[] = {
        {0, 2}, {-44100, 2}, {std::numeric_limits<double>::quiet_NaN(), 2}, {std::numeric_limits<double>::infinity(), 2},
        {48000, 0}, {48000, -1}, {48000, 33},
    };
    for (const AudioFormat format : formats)
        EXPECT_FALSE(SampleConverter::create(format)) << format.sampleRate << " Hz, " << format.channels << " channels";
}
