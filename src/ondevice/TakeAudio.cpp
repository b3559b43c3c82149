#include "ondevice/TakeAudio.h"

#include <FLAC/stream_decoder.h>
#include <soxr.h>

#include <QFile>
#include <QFileInfo>

namespace velnora {
namespace {

constexpr unsigned recognizerRate = 16000;

struct Decoding {
    std::vector<float> samples;
    unsigned sampleRate = 0;
    bool streamError = false;
};

FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* data)
{
    auto& decoding = *static_cast<Decoding*>(data);
    const unsigned channels = frame->header.channels;
    const unsigned bits = frame->header.bits_per_sample;
    if (channels == 0 || bits == 0 || bits > 32)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Full scale of a sample of `bits` bits, so every depth lands in [-1, 1).
    const double scale = 1.0 / double(int64_t(1) << (bits - 1)) / channels;
    for (unsigned i = 0; i < frame->header.blocksize; ++i) {
        double sum = 0.0;
        for (unsigned channel = 0; channel < channels; ++channel)
            sum += buffer[channel][i];
        decoding.samples.push_back(float(sum * scale));
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<Decoding*>(data)->sampleRate = metadata->data.stream_info.sample_rate;
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<Decoding*>(data)->streamError = true;
}

} // namespace

whisper::Expected<std::vector<float>> readTakeSamples(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return whisper::makeError(QStringLiteral("The recording %1 could not be opened: %2").arg(name, file.errorString()));
    file.close();

    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return whisper::makeError(QStringLiteral("The FLAC decoder could not be created"));
    Decoding decoding;
    const QByteArray encoded = QFile::encodeName(path);
    bool ok = FLAC__stream_decoder_init_file(decoder, encoded.constData(), onFrame, onMetadata, onError, &decoding)
              == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder);
    ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);

    if (!ok || decoding.streamError || decoding.sampleRate == 0)
        return whisper::makeError(QStringLiteral("The recording %1 is not a readable FLAC file").arg(name));
    if (decoding.sampleRate == recognizerRate || decoding.samples.empty())
        return std::move(decoding.samples);

    // Other rates (a file given on the command line, say) are resampled.
    const double ratio = double(recognizerRate) / decoding.sampleRate;
    std::vector<float> resampled(size_t(double(decoding.samples.size()) * ratio + 1.0));
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t failure = soxr_oneshot(decoding.sampleRate, recognizerRate, 1, decoding.samples.data(),
                                              decoding.samples.size(), nullptr, resampled.data(), resampled.size(),
                                              &produced, &io, &quality, nullptr);
    if (failure)
        return whisper::makeError(QStringLiteral("The recording %1 could not be resampled: %2").arg(name, QString::fromUtf8(failure)));
    resampled.resize(produced);
    return resampled;
}

} // namespace velnora
