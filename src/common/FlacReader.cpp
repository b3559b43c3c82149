#include "common/FlacReader.h"

#include <FLAC/stream_decoder.h>

#include <QFile>

namespace velnora {
namespace {

struct Decoding {
    FlacContents contents;
    bool failed = false;
};

FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* data)
{
    auto& decoding = *static_cast<Decoding*>(data);
    const unsigned channels = frame->header.channels;
    if (frame->header.bits_per_sample != 16) {
        decoding.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    auto& samples = decoding.contents.samples;
    for (unsigned i = 0; i < frame->header.blocksize; ++i) {
        for (unsigned channel = 0; channel < channels; ++channel)
            samples.push_back(std::int16_t(buffer[channel][i]));
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    auto& contents = static_cast<Decoding*>(data)->contents;
    contents.sampleRate = metadata->data.stream_info.sample_rate;
    contents.channels = metadata->data.stream_info.channels;
    contents.bitsPerSample = metadata->data.stream_info.bits_per_sample;
    contents.totalSamples = metadata->data.stream_info.total_samples;
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<Decoding*>(data)->failed = true;
}

} // namespace

std::unique_ptr<FlacContents> readFlac(const QString& path)
{
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return nullptr;
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    Decoding decoding;
    const QByteArray name = QFile::encodeName(path);
    bool ok = FLAC__stream_decoder_init_file(decoder, name.constData(), onFrame, onMetadata, onError, &decoding)
              == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder);
    ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    // finish() is where the checksum is compared.
    ok = FLAC__stream_decoder_finish(decoder) && ok;
    FLAC__stream_decoder_delete(decoder);
    const auto& contents = decoding.contents;
    if (!ok || decoding.failed || contents.sampleRate == 0
        || contents.samples.size() != contents.totalSamples * contents.channels)
        return nullptr;
    return std::make_unique<FlacContents>(std::move(decoding.contents));
}

} // namespace velnora
