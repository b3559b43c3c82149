#pragma once

#include <QString>

#include <optional>

namespace velnora {

// Converts any audio file libsndfile reads (WAV, FLAC, Ogg/Opus, MP3, ...) into the 16 kHz mono
// 16-bit FLAC a take is, so a provider gets what it expects; why not, when the input is not
// audio or the output cannot be written (nothing is left at `output` then).
std::optional<QString> convertToTakeFlac(const QString& input, const QString& output);

} // namespace velnora
