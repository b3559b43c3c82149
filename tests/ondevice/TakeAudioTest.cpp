/*
 * Tests readTakeSamples, which turns a FLAC recording into one stream of samples at 16000 Hz or
 * fails with a message that names the file. Each test writes recordings into a QTemporaryDir with
 * test::writeFlac. Some tests then forge the header's total-sample count or overwrite random
 * bytes. Each test checks either the number of samples returned or the exact error text. Together
 * the cases pin the accepted rate range of 4000 to 384000 Hz, the two-hour limit, resampled
 * lengths and the behaviour on damaged input.
 */
#include "ondevice/TakeAudio.h"

#include "FlacFiles.h"
#include "support/FlacBytes.h"

#include <QFileInfo>
#include <QRandomGenerator>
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
        // Five rates share one loop, so the trace tags each failure with its rate.
        SCOPED_TRACE(rate);
        const QString path = dir.filePath(QStringLiteral("rate-%1.flac").arg(rate));
        // The rates sit just below the range (3999), just above it (384001) and far outside it on
        // both sides, and each must give the same refusal.
        ASSERT_TRUE(test::writeFlac(path, rate, 1, 10'000'000));
        const auto samples = readTakeSamples(path);
        ASSERT_FALSE(samples.ok());
        EXPECT_EQ(samples.error().message,
                  QStringLiteral("The recording rate-%1.flac has a sample rate of %1 Hz; only 4000 to 384000 Hz can be transcribed")
                      .arg(rate));
    }
}

TEST(TakeAudio, ALengthOverTwoHoursIsRefusedFromTheHeaderBeforeDecoding)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        quint64 headerSamples;
        bool refused;
    };
    // The frames hold one second whatever the header says: only a refusal that reads no frame
    // refuses them.
    const quint64 hour = quint64(60) * 60 * 16000;
    // 2 * hour is accepted and one more second is refused, so the limit is inclusive. A total of 0
    // marks the length as unknown, and such a file still decodes to its real second.
    for (const Case& c : {Case{"ten-hours.flac", 10 * hour, true}, Case{"just-over.flac", 2 * hour + 16000, true},
                          Case{"two-hours.flac", 2 * hour, false}, Case{"unknown.flac", 0, false}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(test::writeFlac(path, 16000, 1, 16000));
        QFile forged(path);
        ASSERT_TRUE(forged.open(QIODevice::ReadWrite));
        // withTotalSamples gets the file's first 64 bytes, which hold the FLAC stream header with
        // its total-sample count. The result is written back over the same bytes, so the frames
        // stay as written.
        const QByteArray header = test::withTotalSamples(forged.read(64), c.headerSamples);
        forged.seek(0);
        forged.write(header);
        forged.close();
        const auto samples = readTakeSamples(path);
        if (c.refused) {
            ASSERT_FALSE(samples.ok());
            EXPECT_EQ(samples.error().message,
                      QStringLiteral("The recording %1 is longer than two hours, too long to transcribe").arg(QString::fromLatin1(c.name)));
        } else {
            ASSERT_TRUE(samples.ok()) << samples.error().message.toStdString();
            // At 16000 Hz no resampling happens, so the one second written comes back as 16000
            // samples.
            EXPECT_EQ(samples->size(), 16000u);
        }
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
    // Each case maps to about frames * 16000 / rate. 22050 Hz with 33075 frames gives 24000, as do
    // 4000 Hz with 6000 frames and 384000 Hz with 576000 frames. The single frame at 44100 Hz
    // gives 0.36, so either 0 or 1 sample passes.
    for (const Case& c : {Case{4000, 1, 6000}, Case{22050, 2, 33075}, Case{44100, 1, 1}, Case{384000, 1, 576000},
                          Case{16000, 2, 24000}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.frames << " frames");
        const QString path = dir.filePath(QStringLiteral("take.flac"));
        // Every case reuses one path, so the previous case's file is removed first.
        QFile::remove(path);
        ASSERT_TRUE(test::writeFlac(path, c.rate, c.channels, c.frames));
        const auto samples = readTakeSamples(path);
        ASSERT_TRUE(samples.ok()) << samples.error().message.toStdString();
        // Stereo cases expect the same count as mono, so the result holds one sample per output
        // frame, not one per channel.
        const double expected = double(c.frames) * 16000.0 / c.rate;
        // The tolerance is one sample plus 0.1% of the expected length; for 24000 expected samples
        // that is 25.
        EXPECT_NEAR(double(samples->size()), expected, 1.0 + expected * 0.001);
        for (float sample : *samples)
            ASSERT_LT(std::abs(sample), 0.05f);
    }
}

// A bounded fuzz of the decoder: mutated recordings give samples within the recording's
// length or a message naming the file; none may crash or ask for an impossible buffer.
TEST(TakeAudio, MutatedRecordingsGiveSamplesOrAClearError)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.flac"));
    ASSERT_TRUE(test::writeFlac(original, 22050, 2, 22050));
    QFile source(original);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString path = dir.filePath(QStringLiteral("mutated.flac"));
    // The fixed seed makes all 300 rounds identical on every run, so a failing round can be
    // replayed from its number.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray mutated = bytes;
        // Each round overwrites one to six random positions with random byte values.
        for (int edits = 1 + random.bounded(6); edits > 0; --edits)
            mutated[random.bounded(mutated.size())] = char(random.bounded(256));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // bounded's upper end is exclusive, so the kept length runs from half the file up to the
        // whole file, and both truncated and full-length files occur.
        file.write(mutated.left(random.bounded(mutated.size() / 2, mutated.size() + 1)));
        file.close();
        const auto samples = readTakeSamples(path);
        // At most what the file's six frames could hold at their largest block size, stretched
        // from the lowest accepted rate.
        if (samples.ok())
            ASSERT_LE(samples->size(), size_t(6) * 65535 * 16000 / 4000) << round;
        else
            ASSERT_TRUE(samples.error().message.contains(QStringLiteral("mutated.flac"))) << samples.error().message.toStdString();
    }
}

} // namespace
} // namespace velnora
