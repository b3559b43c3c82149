/*
 * Turns a FLAC take into the mono 16 kHz float samples the recognizer reads. readTakeSamples first
 * checks that the file opens and that the header's claimed length is within the limit. It then
 * drives decodeFlac with two handlers that feed a Decoding: the stream info or the first frame
 * fixes the rate and creates a libsoxr resampler when that rate is not 16 kHz. Each frame is then
 * averaged across channels, scaled and appended. Refusals recorded in the Decoding while decoding
 * decide which error is returned afterwards.
 */
#include "ondevice/TakeAudio.h"

#include "common/FlacReader.h"
#include "common/SampleRates.h"
#include "providers/FlacHeader.h"

#include <soxr.h>

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace velnora {
namespace {

constexpr unsigned recognizerRate = 16000;
// The longest recording taken, in samples at the recognizer's rate.
constexpr size_t longestRecording = size_t(2) * 60 * 60 * recognizerRate;

// Why decoding stopped, kept so that readTakeSamples can tell a bad rate or an over-long take from
// an unreadable file.
enum class Refusal { none, rate, length };

struct SoxrDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};

// Decodes frame by frame, mixing down and resampling each one as it comes, so what is held is
// the recognizer's samples only and grows with the audio really decoded, never with what a
// header claims.
struct Decoding {
    std::vector<float> samples;
    std::vector<float> mixed;
    std::unique_ptr<soxr, SoxrDeleter> resampler;
    unsigned sampleRate = 0;
    Refusal refusal = Refusal::none;

    bool begin(unsigned rate)
    {
        // The rate is recorded even when refused, so the error message can name it; at 16 kHz no
        // resampler is made and append copies samples straight through.
        sampleRate = rate;
        if (!sampleRates::isSpeechRate(rate)) {
            refusal = Refusal::rate;
            return false;
        }
        if (rate == recognizerRate)
            return true;
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler.reset(soxr_create(rate, recognizerRate, 1, &error, &io, &quality, nullptr));
        // A null resampler or a soxr error makes begin return false, which stops decoding when it
        // is called from a frame.
        return resampler && !error;
    }

    // Resamples `count` samples (none: the end, flushing what the resampler holds).
    bool append(const float* input, size_t count)
    {
        if (!resampler) {
            samples.insert(samples.end(), input, input + count);
        } else {
            // Expected output plus a margin: 4096 samples at 44100 Hz give ceil(4096 × 16000 /
            // 44100) = 1487, plus 64, so 1551 slots per pass.
            const size_t room = size_t(std::ceil(double(count) * recognizerRate / sampleRate)) + 64;
            size_t consumed = 0;
            // Loops until all input is consumed and a pass fills less than its buffer; a full
            // buffer means soxr may hold more output, so another pass drains it, which is also how
            // the null-input flush empties the resampler.
            for (;;) {
                const size_t start = samples.size();
                samples.resize(start + room);
                size_t used = 0;
                size_t produced = 0;
                const soxr_error_t error = soxr_process(resampler.get(), input ? input + consumed : nullptr,
                                                        count - consumed, &used, samples.data() + start, room, &produced);
                // Shrinks back to what soxr actually wrote so unused slots never become samples.
                samples.resize(start + produced);
                if (error)
                    return false;
                consumed += used;
                if (consumed >= count && produced < room)
                    break;
            }
        }
        // Checked after every frame, so memory stops growing just past two hours even when the
        // header understated the length or was missing.
        if (samples.size() > longestRecording) {
            refusal = Refusal::length;
            return false;
        }
        return true;
    }
};

bool onFrame(Decoding& decoding, const FlacFrame& frame)
{
    const unsigned channels = frame.channels;
    const unsigned bits = frame.bitsPerSample;
    // Returning false aborts the FLAC decode; an earlier refusal also returns false, so no later
    // frame is processed.
    if (channels == 0 || bits == 0 || bits > 32 || decoding.refusal != Refusal::none)
        return false;
    // The first frame starts the decoding when no stream info did (sampleRate still 0); later
    // frames keep that rate whatever they state.
    if (decoding.sampleRate == 0 && !decoding.begin(frame.sampleRate))
        return false;
    // Full scale of a sample of `bits` bits, so every depth lands in [-1, 1).
    const double scale = 1.0 / double(int64_t(1) << (bits - 1)) / channels;
    decoding.mixed.resize(frame.length);
    for (unsigned i = 0; i < frame.length; ++i) {
        double sum = 0.0;
        for (unsigned channel = 0; channel < channels; ++channel)
            sum += frame.planes[channel][i];
        // With 16-bit stereo the scale is 1 / 32768 / 2, so two −32768 samples sum to −65536 and
        // mix to exactly −1.0.
        decoding.mixed[i] = float(sum * scale);
    }
    return decoding.append(decoding.mixed.data(), decoding.mixed.size());
}

} // namespace

whisper::Expected<std::vector<float>> readTakeSamples(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return whisper::makeError(QStringLiteral("The recording %1 could not be opened: %2").arg(name, file.errorString()));
    // Opening is only tested here, so a missing or unreadable file gets the system's reason; the
    // header reader and decoder take the path themselves.
    file.close();
    const QString tooLong = QStringLiteral("The recording %1 is longer than two hours, too long to transcribe").arg(name);
    // The length the header gives is refused before a single frame is decoded (a rate no
    // microphone gives is refused at the first frame instead).
    if (const auto header = FlacHeader::read(path);
        header && sampleRates::isSpeechRate(header->sampleRate) && header->seconds() * recognizerRate > longestRecording)
        return whisper::makeError(tooLong);

    Decoding decoding;
    const FlacHandlers handlers{
        [&decoding](const FlacStreamInfo& info) {
            // When the stream info arrives first it fixes the rate; a rate refusal recorded here
            // makes the first frame stop decoding.
            if (decoding.sampleRate == 0)
                decoding.begin(info.sampleRate);
        },
        [&decoding](const FlacFrame& frame) { return onFrame(decoding, frame); },
    };
    // A checksum mismatch does not fail the read.
    const FlacDecoding decoded = decodeFlac(path, handlers, FlacChecksum::ignore);
    if (decoded == FlacDecoding::noDecoder)
        return whisper::makeError(QStringLiteral("The FLAC decoder could not be created"));

    // The final append with no input flushes the resampler's tail; a stream that ended without
    // ever setting a rate counts as unreadable.
    const bool ok = decoded == FlacDecoding::decoded && decoding.sampleRate != 0 && decoding.append(nullptr, 0);
    // Refusals are tested before ok so that their specific messages win over the generic one.
    if (decoding.refusal == Refusal::rate)
        return whisper::makeError(sampleRates::refusal(name, decoding.sampleRate));
    if (decoding.refusal == Refusal::length)
        return whisper::makeError(tooLong);
    if (!ok)
        return whisper::makeError(QStringLiteral("The recording %1 is not a readable FLAC file").arg(name));
    return std::move(decoding.samples);
}

} // namespace velnora
