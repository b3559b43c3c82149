/*
 * Checks the log-mel front end against independent double-precision computations. The mel
 * filterbanks are compared with reference arrays read from an .npz file, the 400-point power
 * spectrum with a naive DFT, and whole spectrograms, with and without trailing zero padding, with
 * directLogMel. Further tests pin down frame counts, the value range after clamping, the value of
 * pure silence, and how sliceFrames pads with zeros or trims. Test signals come from noise: seeded
 * Gaussian noise plus a 440 Hz tone at 16 kHz.
 */
#include "WhisperTestSupport.h"

#include "ondevice/whisper/LogMel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

using namespace velnora::whisper;
using namespace velnora::whisper::test;

namespace {

const std::map<std::string, NpyArray>& referenceFilters()
{
    // Both are static, so the file is read once per process. The EXPECT still runs on every call,
    // so a read error is reported to whichever test asks.
    static QString error;
    static const auto arrays = readNpz(testData(QStringLiteral("whisper/mel_filters.npz")), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return arrays;
}

std::vector<float> noise(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = normal(random) + 0.3f * float(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / 16000.0));
    return samples;
}

// A direct, double-precision log-mel (naive DFT, single reflection) with the reference filters.
std::vector<double> directLogMel(const std::vector<float>& samples, const NpyArray& filters)
{
    const long long length = (long long)samples.size();
    const int mels = int(filters.shape[0]);
    // One frame per whole 160-sample hop: 4000 samples give 25 frames, 300 give 1, and fewer than
    // 160 give none.
    const long long frames = length / 160;
    std::vector<double> mel(size_t(mels * frames));
    for (long long t = 0; t < frames; ++t) {
        std::vector<double> power(201);
        for (int k = 0; k < 201; ++k) {
            std::complex<double> sum;
            for (int n = 0; n < 400; ++n) {
                // Frame t is centred on sample t*160, so its window starts 200 samples earlier.
                // Indices off either end are mirrored once about the first or last sample: -3
                // reads sample 3, and length+1 reads sample length-3.
                long long i = t * 160 + n - 200;
                if (i < 0)
                    i = -i;
                if (i >= length)
                    i = 2 * (length - 1) - i;
                // A periodic Hann window, dividing by 400 rather than 399.
                const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / 400.0);
                sum += double(samples[size_t(i)]) * window * std::polar(1.0, -2.0 * std::numbers::pi * k * n / 400.0);
            }
            // Squared magnitude of bins 0 to 200, the non-negative half of the 400-point
            // transform.
            power[size_t(k)] = std::norm(sum);
        }
        for (int m = 0; m < mels; ++m) {
            double v = 0;
            for (int k = 0; k < 201; ++k)
                v += double(filters.values[size_t(m * 201 + k)]) * power[size_t(k)];
            // Mel powers below 1e-10 are floored before the log, so a silent frame gives -10
            // rather than -inf.
            mel[size_t(m * frames + t)] = std::log10(std::max(v, 1e-10));
        }
    }
    const double maximum = *std::max_element(mel.begin(), mel.end());
    for (double& v : mel)
        v = (std::max(v, maximum - 8.0) + 4.0) / 4.0;
    return mel;
}

} // namespace

TEST(MelFilterbankTest, MatchesTheReferenceFilterbanks)
{
    for (const int mels : {80, 128}) {
        const auto it = referenceFilters().find("mel_" + std::to_string(mels));
        ASSERT_NE(it, referenceFilters().end()) << mels;
        // Each reference bank is mels by 201, one weight per power-spectrum bin.
        ASSERT_EQ(it->second.shape, (std::vector<int64_t>{mels, 201}));
        const std::vector<float> filters = melFilterbank(mels);
        ASSERT_EQ(filters.size(), it->second.values.size());
        float worst = 0;
        for (size_t i = 0; i < filters.size(); ++i)
            worst = std::max(worst, std::abs(filters[i] - it->second.values[i]));
        EXPECT_LE(worst, 1e-6f) << mels << " bins";
    }
}

TEST(MelFilterbankTest, PowerSpectrumEqualsTheDirectTransform)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> frame(400);
        for (double& v : frame)
            v = uniform(random);
        std::vector<double> power(201);
        powerSpectrum400(frame.data(), power.data());
        for (int k = 0; k < 201; ++k) {
            std::complex<double> sum;
            for (int n = 0; n < 400; ++n)
                sum += frame[size_t(n)] * std::polar(1.0, -2.0 * std::numbers::pi * k * n / 400.0);
            // Above a power of 1 the tolerance becomes relative, 1e-9 of the bin's power.
            ASSERT_NEAR(power[size_t(k)], std::norm(sum), 1e-9 * std::max(1.0, std::norm(sum))) << "bin " << k;
        }
    }
}

TEST(LogMelTest, MatchesADirectComputation)
{
    // 300 samples: a single frame shorter than the 400-point window; 4000: many frames.
    for (const size_t count : {size_t(300), size_t(4000)}) {
        for (const int mels : {80, 128}) {
            // The seed mixes count and mels, so each of the four combinations gets its own signal.
            const std::vector<float> samples = noise(count, uint32_t(count + mels));
            const LogMel mel = logMelSpectrogram(samples, mels);
            const std::vector<double> expected = directLogMel(samples, referenceFilters().at("mel_" + std::to_string(mels)));
            ASSERT_EQ(mel.mels, mels);
            ASSERT_EQ(size_t(mel.frames), count / 160);
            ASSERT_EQ(mel.data.size(), expected.size());
            double worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(double(mel.data[i]) - expected[i]));
            EXPECT_LE(worst, 1e-5) << count << " samples, " << mels << " bins";
        }
    }
}

// Silent frames (a pause inside the take, and the padding) come out as their transform gives them.
TEST(LogMelTest, SilenceAndPaddingMatchADirectComputation)
{
    std::vector<float> samples = noise(6000, 7);
    // 2500 zero samples in the middle make a stretch of frames whose power sits at the 1e-10
    // floor.
    std::fill(samples.begin() + 2000, samples.begin() + 4500, 0.0f);
    const size_t padding = 4000;
    std::vector<float> padded = samples;
    padded.resize(samples.size() + padding, 0.0f);
    // The padding argument must act exactly like appending that many zeros, which is what padded
    // feeds the direct computation.
    const LogMel mel = logMelSpectrogram(samples, 80, padding);
    const std::vector<double> expected = directLogMel(padded, referenceFilters().at("mel_80"));
    ASSERT_EQ(mel.data.size(), expected.size());
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(double(mel.data[i]) - expected[i]));
    EXPECT_LE(worst, 1e-5);
}

TEST(LogMelTest, FrameCountsAndSilenceAtTheEdges)
{
    struct Case {
        const char* name;
        size_t samples;
        size_t padding;
        int frames;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0},
        {"less than one hop", 100, 0, 0},
        {"one sample short of a hop", 159, 0, 0},
        {"exactly one hop", 160, 0, 1},
        {"exactly 30 s", 480000, 0, 3000},
        {"45 s", 720000, 0, 4500},
        {"empty with 30 s of padding", 0, 480000, 3000},
        {"short with padding", 1000, 480000, 3006},
    };
    for (const Case& c : cases) {
        const std::vector<float> samples = noise(c.samples, 3);
        const LogMel mel = logMelSpectrogram(samples, 80, c.padding);
        EXPECT_EQ(mel.frames, c.frames) << c.name;
        EXPECT_EQ(mel.data.size(), size_t(c.frames) * 80) << c.name;
        if (mel.data.empty())
            continue;
        const auto [low, high] = std::minmax_element(mel.data.begin(), mel.data.end());
        EXPECT_TRUE(std::isfinite(*low) && std::isfinite(*high)) << c.name;
        EXPECT_LE(*high - *low, 2.0f + 1e-6f) << c.name << ": values span at most 8 decades, i.e. 2 after scaling";
    }
    // Pure silence sits at the 1e-10 floor: (log10(1e-10) + 4) / 4 everywhere.
    const LogMel silence = logMelSpectrogram({}, 128, 480000);
    for (float v : silence.data)
        ASSERT_FLOAT_EQ(v, -1.5f);
}

TEST(LogMelTest, SlicesArePaddedWithZerosOrTrimmed)
{
    const std::vector<float> samples = noise(16000, 11);
    const LogMel mel = logMelSpectrogram(samples, 80);
    ASSERT_EQ(mel.frames, 100);

    // Starts at frame 40 and takes 60 frames. The result is 3000 frames long, with zeros after the
    // 60 copied ones. The checks look at bins 0, 41 and 79, and at every 97th padded frame.
    const LogMel padded = sliceFrames(mel, 40, 60);
    ASSERT_EQ(padded.frames, 3000);
    for (int b : {0, 41, 79}) {
        for (int t = 0; t < 60; ++t)
            ASSERT_EQ(padded.at(b, t), mel.at(b, 40 + t));
        for (int t = 60; t < 3000; t += 97)
            ASSERT_EQ(padded.at(b, t), 0.0f);
    }
    // The fourth argument caps the width at 50, so frame 49 of the slice is frame 10 + 49 = 59 of
    // the source.
    const LogMel trimmed = sliceFrames(mel, 10, 100, 50);
    ASSERT_EQ(trimmed.frames, 50);
    EXPECT_EQ(trimmed.at(7, 49), mel.at(7, 59));
    // A start beyond the source's 100 frames copies nothing and leaves only zeros.
    const LogMel beyond = sliceFrames(mel, 120, 30, 30);
    EXPECT_TRUE(std::all_of(beyond.data.begin(), beyond.data.end(), [](float v) { return v == 0.0f; }));
}
