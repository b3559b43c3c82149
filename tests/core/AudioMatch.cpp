/*
 * Helpers that compare recorded audio with the test recording. They measure an RMS level, convert
 * the recording to 16 kHz mono 16-bit samples with the sox tool, find where a window of samples
 * best fits in a source by normalised correlation, and copy a sub-range. Tests get the reference
 * from referenceAt16k, cut windows out of a take with slice and place them in the reference with
 * bestMatch.
 */
#include "AudioMatch.h"

#include "PulseServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velnora::test {

// Root mean square, summed in double so squares of 16-bit values cannot overflow; empty input
// gives 0, and {3, -4} gives sqrt(25 / 2) ≈ 3.54.
double rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

std::vector<std::int16_t> referenceAt16k(const QStringList& effects)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("reference.raw"));
    QProcess sox;
    // Output format options come before the output file and effects after it, in the order sox's
    // command line expects.
    sox.start(QStringLiteral("sox"), QStringList{PulseServer::jfkRecording(), QStringLiteral("-t"), QStringLiteral("raw"),
                                                 QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-b"),
                                                 QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                                                 QStringLiteral("-r"), QStringLiteral("16000"), raw}
                                         + effects);
    // A timeout, a crash or a nonzero exit each yield an empty vector, which callers treat as a
    // failed conversion.
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Two bytes per sample; an odd trailing byte is dropped, and memcpy takes the bytes in host
    // byte order.
    std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Score is dot(window, slice) / sqrt(window energy × slice energy), from -1 to 1, so a slice equal
// to the window times any positive gain scores 1. best starts at 0, so only positive scores are
// kept and no positive score leaves {0, 0}; the strict comparison keeps the earliest offset on
// ties.
Match bestMatch(const std::vector<std::int16_t>& window, const std::vector<std::int16_t>& source, std::size_t first,
                std::size_t last)
{
    Match best;
    if (window.empty() || source.size() < window.size())
        return best;
    // Clamping keeps offset + i inside source: with 10 source samples and a 4-sample window, last
    // is at most 6.
    last = std::min(last, source.size() - window.size());
    double windowEnergy = 0;
    for (std::int16_t v : window)
        windowEnergy += double(v) * v;
    for (std::size_t offset = first; offset <= last; ++offset) {
        double dot = 0, energy = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            dot += double(window[i]) * source[offset + i];
            energy += double(source[offset + i]) * source[offset + i];
        }
        if (energy > 0 && windowEnergy > 0 && dot / std::sqrt(windowEnergy * energy) > best.correlation)
            best = {dot / std::sqrt(windowEnergy * energy), offset};
    }
    return best;
}

std::vector<std::int16_t> slice(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count)
{
    return {samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(first + count)};
}

} // namespace velnora::test
