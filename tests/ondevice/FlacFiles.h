#pragma once

#include <FLAC/stream_encoder.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velnora::test {

// Writes `frames` frames of a quiet tone at any rate and channel count, as other programs may.
inline bool writeFlac(const QString& path, unsigned rate, unsigned channels, size_t frames)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    // Writes `frames` frames of 16-bit interleaved samples in blocks of up to 4096 frames, as a
    // quiet sine of amplitude 1000. It returns false if init, any block or finish fails.
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_blocksize(encoder, 4096);
    bool ok = FLAC__stream_encoder_init_file(encoder, QFile::encodeName(path).constData(), nullptr, nullptr)
              == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> block(size_t(4096) * channels);
    for (size_t done = 0; ok && done < frames;) {
        const size_t count = std::min<size_t>(4096, frames - done);
        for (size_t i = 0; i < count * channels; ++i)
            block[i] = FLAC__int32(1000.0 * std::sin(double(done * channels + i) * 0.05));
        ok = FLAC__stream_encoder_process_interleaved(encoder, block.data(), unsigned(count));
        done += count;
    }
    // finish runs even after a failure so the encoder is finalised before it is deleted; the
    // result needs both to succeed.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

} // namespace velnora::test
