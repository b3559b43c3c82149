/*
 * Checks that FlacWriter produces 16 kHz mono 16-bit FLAC files that read back sample for sample,
 * whatever the length and however the samples are split into appends. It also checks that a new
 * file is private to its owner and never replaces an existing one, and that failures carry the
 * system's reason. Further tests check that append does nothing once the writer is closed, and
 * that readFlac rejects truncated, altered or non-FLAC bytes.
 */
#include "core/audio/FlacWriter.h"

#include "common/FlacReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using velnora::FlacWriter;
using velnora::readFlac;

namespace {

class FlacWriterTest : public ::testing::Test {
protected:
    // Each name resolves inside this test's own temporary directory, which is removed with the
    // fixture.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

// Spreads samples across the whole 16-bit range, so a decoder that loses high bits or sign shows
// up. For example, i=0 gives -32768 and i=1 gives 7919-32768=-24849.
std::vector<std::int16_t> ramp(std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::int16_t(int((i * 7919) % 65536) - 32768);
    return samples;
}

} // namespace

TEST_F(FlacWriterTest, WritesA16kMono16BitFileHoldingExactlyWhatWasAppended)
{
    // A count of 0 never calls append; 4095 arrives as 1381+1381+1333; 50000 arrives as 36 pieces
    // of 1381 and a last one of 284.
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(50000)}) {
        SCOPED_TRACE(count);
        const QString file = path("take.flac");
        // The same path is reused on each pass, and create refuses an existing file.
        QFile::remove(file);
        QString error;
        auto writer = FlacWriter::create(file, error);
        ASSERT_TRUE(writer) << error.toStdString();
        const auto samples = ramp(count);
        // In uneven pieces, as buffers arrive.
        for (std::size_t first = 0; first < count; first += 1381)
            ASSERT_TRUE(writer->append(samples.data() + first, std::min<std::size_t>(1381, count - first)));
        EXPECT_EQ(writer->sampleCount(), count);
        // The writer is closed before reading, so the reader sees the finished file.
        writer->close();

        const auto contents = readFlac(file);
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->sampleRate, 16000u);
        EXPECT_EQ(contents->channels, 1u);
        EXPECT_EQ(contents->bitsPerSample, 16u);
        EXPECT_EQ(contents->totalSamples, count);
        EXPECT_EQ(contents->samples, samples);
    }
}

TEST_F(FlacWriterTest, TheFileIsTheUsersAloneAndNeverReplacesAnother)
{
    QString error;
    auto writer = FlacWriter::create(path("take.flac"), error);
    ASSERT_TRUE(writer);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("take.flac")).constData(), &info), 0);
    // Only the owner may read and write it: no group or other bits, and no execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QFile existing(path("existing.flac"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // create must fail rather than truncate or overwrite what is already there.
    EXPECT_FALSE(FlacWriter::create(path("existing.flac"), error));
    // The error carries the operating system's own text for an existing file.
    EXPECT_TRUE(error.contains(QStringLiteral("File exists"))) << error.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The refused create left the earlier contents untouched.
    EXPECT_EQ(existing.readAll(), "keep me");
}

TEST_F(FlacWriterTest, AFileThatCannotBeCreatedIsReportedWithTheSystemsReason)
{
    QString error;
    // The parent directory does not exist, so creating the file fails.
    EXPECT_FALSE(FlacWriter::create(path("missing/take.flac"), error));
    EXPECT_TRUE(error.contains(path("missing/take.flac"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("No such file or directory"))) << error.toStdString();
}

TEST_F(FlacWriterTest, NothingIsWrittenAfterClose)
{
    QString error;
    auto writer = FlacWriter::create(path("take.flac"), error);
    const auto samples = ramp(1000);
    ASSERT_TRUE(writer->append(samples.data(), samples.size()));
    writer->close();
    // An append after close is refused rather than reopening or extending the file.
    EXPECT_FALSE(writer->append(samples.data(), samples.size()));
    // Destroying the writer must not add anything either: the file holds just the first 1000
    // samples.
    writer.reset();
    const auto contents = readFlac(path("take.flac"));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->samples, samples);
}

TEST_F(FlacWriterTest, ReadingRejectsDamagedFiles)
{
    QString error;
    auto writer = FlacWriter::create(path("take.flac"), error);
    const auto samples = ramp(20000);
    writer->append(samples.data(), samples.size());
    writer->close();
    QFile file(path("take.flac"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    QByteArray flipped = good;
    // Alters one byte halfway through the encoded data, so the file keeps its length but not its
    // content.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);
    const std::pair<const char*, QByteArray> damaged[] = {
        {"truncated", good.left(good.size() / 2)},
        {"one byte changed", flipped},
        {"not FLAC", QByteArray("RIFF0000WAVEfmt ")},
    };
    for (const auto& [name, bytes] : damaged) {
        QFile out(path("damaged.flac"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        // Each damaged file must be refused outright rather than decoded into wrong samples.
        EXPECT_FALSE(readFlac(path("damaged.flac"))) << name;
    }
}
