#include "providers/TranscriptionWatchdog.h"

#include "providers/FlacHeader.h"

#include <QFileInfo>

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
    if (const auto header = FlacHeader::read(fileName); header && header->seconds() > 0)
        return header->seconds();
    return double(QFileInfo(fileName).size()) / (16000 * 2);
}

} // namespace velnora::TranscriptionWatchdog
