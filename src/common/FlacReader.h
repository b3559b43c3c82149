#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace velnora {

// What a FLAC file holds, decoded; empty when the file is not a complete, intact FLAC stream.
struct FlacContents {
    unsigned sampleRate = 0;
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    std::uint64_t totalSamples = 0;
    // Interleaved samples, 16-bit files only.
    std::vector<std::int16_t> samples;
};
// Decodes and checks the stream against its stored checksum.
std::unique_ptr<FlacContents> readFlac(const QString& path);

} // namespace velnora
