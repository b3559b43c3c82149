#include "ondevice/TakeAudio.h"

#include <FLAC/stream_encoder.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velnora {
namespace {

// Writes `frames` frames of a quiet tone at any rate and channel count, as other programs may.
bool writeFlac(const QString& path, unsigned rate, unsigned channels, size_t frames)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_blocksize(encoder, 4096);
    bool ok = FLAC__stream_encoder_init_file(encoder, QFile::encodeName(path).constData(), nullptr, nullptr)
              == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> block(size_t(4096) * channels);
    for (size_t done = 0; ok && done < frames;) {
        const size_t count = std::min<size_t>(4096, frames - done);
        for (size_t i = 0; i < count * channels; ++i)
            block[i] = FLAC__int32(1000.0 * std::sin(double(done * channels + i) * 0.05));
        ok = FLAC__stream_encoder_process_interleaved(encoder, block.data(), unsigned(count));
        done += count;
    }
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

TEST(TakeAudio, RefusesRatesNoMicrophoneProducesWithAClearError)
{
    QTemporaryDir dir;
    // Ten million frames: at 1 Hz a resampler sized from the ratio would need 640 GB.
    for (unsigned rate : {1u, 10u, 3999u, 384001u, 1000000u}) {
        SCOPED_TRACE(rate);
        const QString path = dir.filePath(QStringLiteral("rate-%1.flac").arg(rate));
        ASSERT_TRUE(writeFlac(path, rate, 1, 10'000'000));
        const auto samples = readTakeSamples(path);
        ASSERT_FALSE(samples.ok());
        EXPECT_EQ(samples.error().message,
                  QStringLiteral("The recording rate-%1.flac has a sample rate of %1 Hz; only 4000 to 384000 Hz can be transcribed")
                      .arg(rate));
    }
}

TEST(TakeAudio, ResamplesEveryRateAMicrophoneProducesToTheRecordingsLength)
{
    QTemporaryDir dir;
    struct Case {
        unsigned rate;
        unsigned channels;
        size_t frames;
    };
    for (const Case& c : {Case{4000, 1, 6000}, Case{22050, 2, 33075}, Case{44100, 1, 1}, Case{384000, 1, 576000},
                          Case{16000, 2, 24000}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.frames << " frames");
        const QString path = dir.filePath(QStringLiteral("take.flac"));
        QFile::remove(path);
        ASSERT_TRUE(writeFlac(path, c.rate, c.channels, c.frames));
        const auto samples = readTakeSamples(path);
        ASSERT_TRUE(samples.ok()) << samples.error().message.toStdString();
        const double expected = double(c.frames) * 16000.0 / c.rate;
        EXPECT_NEAR(double(samples->size()), expected, 1.0 + expected * 0.001);
        for (float sample : *samples)
            ASSERT_LT(std::abs(sample), 0.05f);
    }
}

} // namespace
} // namespace velnora
