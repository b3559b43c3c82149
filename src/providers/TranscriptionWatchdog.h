#pragma once

#include <QString>

#include <chrono>

// How long a transcription may take before it is given up: the larger of 75 seconds and
// 60 seconds plus 1.5 times the recording's length. A take and the command line share it.
namespace velnora::TranscriptionWatchdog {

constexpr double minimumSeconds = 75.0;

std::chrono::milliseconds limit(double recordingSeconds);
// What the user reads when the limit passes.
QString notice(std::chrono::milliseconds limit);
// The length of the recording in `fileName` from its FLAC header. Without a usable header the
// bytes count as 16 kHz 16-bit mono samples, more than a FLAC holds, so the limit is generous.
double recordingSeconds(const QString& fileName);

} // namespace velnora::TranscriptionWatchdog
