#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QIODevice;

namespace velnora {

// What a FLAC file's metadata says about its audio, read without decoding any of it: the
// stream information block that opens every FLAC file, and whether audio frames follow the
// metadata at all.
struct FlacHeader {
    quint32 sampleRate = 0;
    quint64 totalSamples = 0; // 0: the encoder did not give the length
    bool hasFrames = false;

    // The length the header gives; 0 when it gives none.
    double seconds() const { return sampleRate > 0 ? double(totalSamples) / sampleRate : 0.0; }
    // No sample at all: the length is 0 and no frame follows the metadata.
    bool isEmpty() const { return totalSamples == 0 && !hasFrames; }

    // Nothing when `device` (read from its start) or the file at `path` is not a FLAC stream.
    static std::optional<FlacHeader> read(QIODevice& device);
    static std::optional<FlacHeader> read(const QString& path);
};

} // namespace velnora
