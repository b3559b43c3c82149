/*
 * Wraps libFLAC's file decoder in callbacks. decodeFlac gives the decoder a Decoding record as
 * client data for three callbacks: onMetadata forwards the STREAMINFO header, onFrame forwards
 * each decoded block and lets the handler abort, and onError marks the stream damaged. readFlac
 * builds handlers that collect interleaved 16-bit samples, then rejects a stream whose collected
 * sample count disagrees with its header.
 */
#include "common/FlacReader.h"

#include <FLAC/stream_decoder.h>

#include <QFile>

namespace velnora {
namespace {

struct Decoding {
    const FlacHandlers& handlers;
    // Set by onError; a decoder error report does not end decoding by itself, so the flag is
    // checked after the run.
    bool damaged = false;
};

FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* data)
{
    const auto& handlers = static_cast<Decoding*>(data)->handlers;
    const FlacFrame block{frame->header.sample_rate, frame->header.channels, frame->header.bits_per_sample,
                          frame->header.blocksize, buffer};
    // A false handler result aborts the decode, and process_until_end_of_stream then returns
    // false.
    return handlers.frame(block) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    const auto& handlers = static_cast<Decoding*>(data)->handlers;
    // The streamInfo handler is optional, and any metadata block other than STREAMINFO is ignored.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || !handlers.streamInfo)
        return;
    const auto& info = metadata->data.stream_info;
    handlers.streamInfo({info.sample_rate, info.channels, info.bits_per_sample, info.total_samples});
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<Decoding*>(data)->damaged = true;
}

} // namespace

FlacDecoding decodeFlac(const QString& path, const FlacHandlers& handlers, FlacChecksum checksum)
{
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return FlacDecoding::noDecoder;
    // Set before init, the only point at which libFLAC accepts the setting.
    FLAC__stream_decoder_set_md5_checking(decoder, checksum == FlacChecksum::verify);
    Decoding decoding{handlers};
    const QByteArray name = QFile::encodeName(path);
    bool ok = FLAC__stream_decoder_init_file(decoder, name.constData(), onFrame, onMetadata, onError, &decoding)
              == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder);
    // Success also requires the decoder to have actually reached the end of the stream.
    ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    // finish() is where the checksum is compared; unverified, it always succeeds.
    ok = FLAC__stream_decoder_finish(decoder) && ok;
    FLAC__stream_decoder_delete(decoder);
    return ok && !decoding.damaged ? FlacDecoding::decoded : FlacDecoding::failed;
}

std::unique_ptr<FlacContents> readFlac(const QString& path)
{
    FlacContents contents;
    const FlacHandlers handlers{
        [&contents](const FlacStreamInfo& info) { static_cast<FlacStreamInfo&>(contents) = info; },
        [&contents](const FlacFrame& frame) {
            // A block of any other depth aborts decoding, so readFlac returns null for such files.
            if (frame.bitsPerSample != 16)
                return false;
            for (unsigned i = 0; i < frame.length; ++i) {
                for (unsigned channel = 0; channel < frame.channels; ++channel)
                    contents.samples.push_back(std::int16_t(frame.planes[channel][i]));
            }
            return true;
        },
    };
    // A header giving 1000 samples for each of 2 channels needs exactly 2000 collected samples; a
    // header with a total of 0, which FLAC uses for unknown, fails whenever any samples were
    // decoded.
    if (decodeFlac(path, handlers, FlacChecksum::verify) != FlacDecoding::decoded || contents.sampleRate == 0
        || contents.samples.size() != contents.totalSamples * contents.channels)
        return nullptr;
    return std::make_unique<FlacContents>(std::move(contents));
}

} // namespace velnora
