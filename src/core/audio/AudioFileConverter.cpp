/*
 * Converts a readable audio file into a take's FLAC by streaming it through libsndfile in blocks,
 * resampling each block with SampleConverter and appending the 16-bit result to a FlacWriter.
 * convertToTakeFlac opens and checks the source and creates the writer; convert runs the block
 * loop and then drains the converter's tail. On any conversion failure the partial output is
 * closed and deleted.
 */
#include "core/audio/AudioFileConverter.h"

#include "common/SampleRates.h"
#include "core/audio/FlacWriter.h"
#include "core/audio/SampleConverter.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <memory>
#include <vector>

namespace velnora {
namespace {

// Frames per read, so a stereo file reads 16384 floats per block.
constexpr sf_count_t blockFrames = 8192;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

std::optional<QString> convert(SNDFILE* source, const SF_INFO& info, FlacWriter& target)
{
    auto converter = SampleConverter::create({double(info.samplerate), info.channels});
    if (!converter)
        return QStringLiteral("its format (%1 Hz, %2 channels) cannot be converted").arg(info.samplerate).arg(info.channels);
    std::vector<float> block(std::size_t(blockFrames) * std::size_t(info.channels));
    std::vector<std::int16_t> samples;
    for (;;) {
        // A count of zero or less ends the loop, both at the end of the file and on a read error;
        // sf_error tells the two apart below.
        const sf_count_t frames = sf_readf_float(source, block.data(), blockFrames);
        if (frames <= 0)
            break;
        samples.clear();
        if (!converter->convert(block.data(), std::size_t(frames), samples) || !target.append(samples.data(), samples.size()))
            return QStringLiteral("it could not be converted");
    }
    if (sf_error(source) != SF_ERR_NO_ERROR)
        return QString::fromUtf8(sf_strerror(source));
    samples.clear();
    // The samples the converter still holds go in last, after every block.
    if (!converter->drain(samples) || !target.append(samples.data(), samples.size()))
        return QStringLiteral("it could not be converted");
    return std::nullopt;
}

} // namespace

std::optional<QString> convertToTakeFlac(const QString& input, const QString& output)
{
    SF_INFO info{};
    const QByteArray path = QFile::encodeName(input);
    std::unique_ptr<SNDFILE, SndfileCloser> source(sf_open(path.constData(), SFM_READ, &info));
    if (!source)
        return QStringLiteral("%1 is not an audio file that can be read (%2).").arg(input, QString::fromUtf8(sf_strerror(nullptr)));
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0)
        return QStringLiteral("%1 holds no audio.").arg(input);
    if (!sampleRates::isSpeechRate(info.samplerate))
        return sampleRates::refusal(QFileInfo(input).fileName(), info.samplerate) + u'.';
    QString error;
    auto target = FlacWriter::create(output, error);
    if (!target)
        return error;
    auto failure = convert(source.get(), info, *target);
    // Closed before the failure check, so the file is released whether it is kept or removed.
    target->close();
    if (failure) {
        QFile::remove(output);
        return QStringLiteral("%1 could not be read: %2.").arg(input, *failure);
    }
    return std::nullopt;
}

} // namespace velnora
