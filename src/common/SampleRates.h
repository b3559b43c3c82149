#pragma once

#include <QString>

namespace velnora::sampleRates {

// What a microphone or a sound file of speech can carry; outside it the file is not speech
// (and a rate of 1 Hz would ask a resampler for 16000 samples per input sample).
constexpr unsigned lowest = 4000;
constexpr unsigned highest = 384000;

inline bool isSpeechRate(double rate) { return rate >= lowest && rate <= highest; }

// Why a recording at `rate` is refused.
inline QString refusal(const QString& name, qint64 rate)
{
    return QStringLiteral("The recording %1 has a sample rate of %2 Hz; only %3 to %4 Hz can be transcribed")
        .arg(name)
        .arg(rate)
        .arg(lowest)
        .arg(highest);
}

} // namespace velnora::sampleRates
