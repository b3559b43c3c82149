#include "core/audio/AudioRecorder.h"

#include "core/audio/FlacWriter.h"
#include "core/audio/SampleConverter.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <utility>
#include <vector>

namespace velnora {
namespace {

constexpr std::size_t tapBufferFrames = 4096;

} // namespace

// What the tap holds: its converter and its file, never the recorder.
struct AudioRecorder::Take {
    std::unique_ptr<SampleConverter> converter;
    std::unique_ptr<FlacWriter> file;
    std::vector<std::int16_t> output;

    // On the audio thread.
    void write(const float* samples, std::size_t frames)
    {
        output.clear();
        output.reserve(converter->capacityFor(frames));
        // A failed conversion or write drops this buffer only.
        if (converter->convert(samples, frames, output) && !output.empty())
            file->append(output.data(), output.size());
    }

    // Once capture has stopped: the resampler's last few milliseconds, then the file's header.
    void finish()
    {
        output.clear();
        if (converter->drain(output) && !output.empty())
            file->append(output.data(), output.size());
        file->close();
    }
};

RecorderFailure RecorderFailure::of(RecorderError error)
{
    return {error, velnora::description(error)};
}

QString description(RecorderError error)
{
    switch (error) {
    case RecorderError::noInput:
        return QStringLiteral("No microphone was found.");
    case RecorderError::converterUnavailable:
        return QStringLiteral("Could not prepare the audio converter.");
    case RecorderError::notRecording:
        return QStringLiteral("No recording is in progress.");
    }
    return {};
}

AudioRecorder::AudioRecorder(CaptureFactory createCapture)
    : m_createCapture(std::move(createCapture))
    , m_directory(QDir::tempPath())
{
}

AudioRecorder::~AudioRecorder()
{
    discardPending();
}

std::optional<RecorderFailure> AudioRecorder::start()
{
    discardPending();
    auto failure = beginCapture();
    if (failure)
        discardPending();
    return failure;
}

std::variant<QString, RecorderFailure> AudioRecorder::stop()
{
    teardown();
    if (!m_outputPath)
        return RecorderFailure::of(RecorderError::notRecording);
    return *std::exchange(m_outputPath, std::nullopt);
}

void AudioRecorder::discardPending()
{
    teardown();
    if (m_outputPath)
        QFile::remove(*m_outputPath);
    m_outputPath.reset();
}

std::optional<RecorderFailure> AudioRecorder::beginCapture()
{
    // Held at once, so that any later failure is cleaned up by discardPending.
    m_engine = m_createCapture();
    m_inputFormat = m_engine->inputFormat();
    m_inputName = m_engine->inputName();
    if (!(m_inputFormat.sampleRate > 0) || m_inputFormat.channels <= 0)
        return RecorderFailure::of(RecorderError::noInput);

    auto take = std::make_shared<Take>();
    take->converter = SampleConverter::create(m_inputFormat);
    if (!take->converter)
        return RecorderFailure::of(RecorderError::converterUnavailable);

    const QString path = QDir(m_directory).filePath(
        fileNamePrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".flac"));
    QString error;
    take->file = FlacWriter::create(path, error);
    if (!take->file)
        return RecorderFailure::platform(error);
    m_file = take;
    m_outputPath = path;

    m_engine->installTap(tapBufferFrames, [take](const float* samples, std::size_t frames) {
        take->write(samples, frames);
    });
    if (auto startError = m_engine->start())
        return RecorderFailure::platform(*startError);
    return std::nullopt;
}

void AudioRecorder::teardown()
{
    if (m_engine) {
        m_engine->stop();
        m_engine.reset();
    }
    if (m_file) {
        m_file->finish();
        m_file.reset();
    }
}

} // namespace velnora
