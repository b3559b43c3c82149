#include "providers/TranscriptionWatchdog.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace velnora::TranscriptionWatchdog {
namespace {

// A recording longer than a day is no take; the bound keeps a forged header from giving a
// limit no timer can hold.
constexpr double longestRecording = 86400;

} // namespace

std::chrono::milliseconds limit(double recordingSeconds)
{
    const double seconds = std::max(60 + 1.5 * std::clamp(recordingSeconds, 0.0, longestRecording), minimumSeconds);
    return std::chrono::milliseconds(qint64(std::ceil(seconds * 1000)));
}

QString notice(std::chrono::milliseconds limit)
{
    return QStringLiteral("Transcription timed out after %1s — check your firewall or VPN.")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

double recordingSeconds(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // "fLaC", then the STREAMINFO block: its header, four sizes in 10 bytes, and then 64 bits
    // holding the sample rate (20), channels (3), bits per sample (5) and total samples (36).
    const QByteArray head = file.read(26);
    if (head.size() == 26 && head.startsWith("fLaC") && (head[4] & 0x7f) == 0) {
        quint64 bits = 0;
        for (int i = 18; i < 26; ++i)
            bits = bits << 8 | quint8(head[i]);
        const quint64 rate = bits >> 44;
        const quint64 samples = bits & 0xfffffffffULL;
        if (rate > 0 && samples > 0)
            return double(samples) / double(rate);
    }
    return double(file.size()) / (16000 * 2);
}

} // namespace velnora::TranscriptionWatchdog
