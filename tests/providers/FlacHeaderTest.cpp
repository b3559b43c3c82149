/*
 * Checks that FlacHeader reports a stream's length and emptiness from header bytes alone. A table
 * of real, forged, empty, truncated and non-FLAC inputs is read through an in-memory buffer.
 * Reading by path is checked as well, including a path that does not exist.
 */
#include "providers/FlacHeader.h"

#include "support/FlacBytes.h"

#include "ProviderFixture.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

std::optional<FlacHeader> headerOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return FlacHeader::read(buffer);
}

} // namespace

TEST(FlacHeader, ReadsTheLengthWithoutDecoding)
{
    const QByteArray jfk = test::jfkBytes();
    const QByteArray empty = test::flacWithoutSamples();
    // Ten hours in the header of a file that holds eleven seconds.
    const quint64 tenHours = quint64(10) * 60 * 60 * 44100;
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<double> seconds; // nothing: not a FLAC stream
        bool empty;
    };
    const Case cases[] = {
        {"a recording", jfk, 11.0, false},
        {"a forged length", test::withTotalSamples(jfk, tenHours), 36000.0, false},
        {"a length not given", test::withTotalSamples(jfk, 0), 0.0, false},
        {"no sample at all", empty, 0.0, true},
        {"no sample, frames after all", empty + QByteArray::fromHex("fff8"), 0.0, false},
        {"text", "these are notes, not audio", std::nullopt, false},
        {"cut inside the stream information", jfk.left(20), std::nullopt, false},
        {"cut inside a later block", jfk.left(60), std::nullopt, false},
        {"another block first", QByteArray("fLaC") + QByteArray::fromHex("84000022") + empty.mid(8), std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto header = headerOf(c.bytes);
        // A case with no expected length must be rejected, and every other case must be read.
        ASSERT_EQ(header.has_value(), c.seconds.has_value()) << c.what;
        if (!header)
            continue;
        EXPECT_NEAR(header->seconds(), *c.seconds, 0.1) << c.what;
        EXPECT_EQ(header->isEmpty(), c.empty) << c.what;
    }
    // Reading from a file path gives the recording's rate directly.
    EXPECT_EQ(FlacHeader::read(test::jfkPath())->sampleRate, 44100u);
    EXPECT_FALSE(FlacHeader::read(QStringLiteral("/nonexistent/take.flac")));
}
