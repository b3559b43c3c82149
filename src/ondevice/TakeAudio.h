#pragma once

#include "ondevice/whisper/Result.h"

#include <QString>

#include <vector>

namespace velnora {

// The samples of a recorded take (a FLAC file) as the recognizer takes them: 16000 Hz (other
// rates are resampled), one channel (channels averaged), scaled to [-1, 1). Fails with a
// describable error when the file cannot be read or is not an intact FLAC stream.
whisper::Expected<std::vector<float>> readTakeSamples(const QString& path);

} // namespace velnora
