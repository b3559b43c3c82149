#include "ondevice/TakeAudio.h"

#include "FlacFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace velnora {
namespace {

TEST(TakeAudio, RefusesRatesNoMicrophoneProducesWithAClearError)
{
    QTemporaryDir dir;
    // Ten million frames: at 1 Hz a resampler sized from the ratio would need 640 GB.
    for (unsigned rate : {1u, 10u, 3999u, 384001u, 1000000u}) {
        SCOPED_TRACE(rate);
        const QString path = dir.filePath(QStringLiteral("rate-%1.flac").arg(rate));
        ASSERT_TRUE(test::writeFlac(path, rate, 1, 10'000'000));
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
        ASSERT_TRUE(test::writeFlac(path, c.rate, c.channels, c.frames));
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
