#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velnora {

// The header of a FLAC stream.
struct FlacStreamInfo {
    unsigned sampleRate = 0;
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    std::uint64_t totalSamples = 0;
};

// One decoded block: `channels` planes of `length` samples, each `bitsPerSample` deep.
struct FlacFrame {
    unsigned sampleRate;
    unsigned channels;
    unsigned bitsPerSample;
    unsigned length;
    const std::int32_t* const* planes;
};

struct FlacHandlers {
    // Called with the stream's header, when it has one.
    std::function<void(const FlacStreamInfo&)> streamInfo;
    // Called for each block as it is decoded; false stops the decoding.
    std::function<bool(const FlacFrame&)> frame;
};

enum class FlacChecksum { ignore, verify };
enum class FlacDecoding {
    decoded,
    noDecoder, // the decoder could not be created
    failed,    // unreadable, damaged, stopped by a handler, or (when verified) a checksum mismatch
};

// Decodes a FLAC file block by block, so a caller keeps only what it needs of each block.
FlacDecoding decodeFlac(const QString& path, const FlacHandlers& handlers, FlacChecksum checksum);

// What a FLAC file holds, decoded; empty when the file is not a complete, intact FLAC stream.
struct FlacContents : FlacStreamInfo {
    // Interleaved samples, 16-bit files only.
    std::vector<std::int16_t> samples;
};
// Decodes and checks the stream against its stored checksum.
std::unique_ptr<FlacContents> readFlac(const QString& path);

} // namespace velnora
