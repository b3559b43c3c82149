#include "core/audio/AudioRecorder.h"

#include "core/audio/FlacWriter.h"
#include "core/audio/MicrophoneTexts.h"
#include "core/audio/SampleConverter.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <mutex>

#include <utility>
#include <vector>

namespace velnora {
namespace {

// About 20 ms at the usual rates: the server hands audio over soon after it is heard, so a
// take stopped right after it starts still holds what was said.
constexpr std::size_t tapBufferFrames = 1024;
// Audio heard before the take begins is kept up to this much (16 kHz samples), newest last.
constexpr std::size_t maxEarlySamples = 16000 * 5;

} // namespace

// What the tap holds: its converter and its file, never the recorder. Until the take has a
// file, what the microphone hears waits in memory.
struct AudioRecorder::Take {
    std::unique_ptr<SampleConverter> converter;
    std::mutex lock; // the tap's thread against the main thread handing over the file
    std::unique_ptr<FlacWriter> file;
    std::vector<std::int16_t> early;
    std::vector<std::int16_t> output;

    // On the audio thread.
    void write(const float* samples, std::size_t frames)
    {
        std::lock_guard guard(lock);
        output.clear();
        output.reserve(converter->capacityFor(frames));
        // A failed conversion or write drops this buffer only.
        if (converter->convert(samples, frames, output) && !output.empty())
            keep(output);
    }

    void keep(const std::vector<std::int16_t>& samples)
    {
        if (file) {
            file->append(samples.data(), samples.size());
            return;
        }
        early.insert(early.end(), samples.begin(), samples.end());
        if (early.size() > maxEarlySamples)
            early.erase(early.begin(), early.begin() + std::ptrdiff_t(early.size() - maxEarlySamples));
    }

    // The take begins: what was heard so far goes first into the file.
    void attach(std::unique_ptr<FlacWriter> writer)
    {
        std::lock_guard guard(lock);
        file = std::move(writer);
        if (!early.empty())
            file->append(early.data(), early.size());
        early = {};
    }

    // Once capture has stopped: the resampler's last few milliseconds, then the file's header.
    // The samples the file holds.
    std::uint64_t finish()
    {
        std::lock_guard guard(lock);
        if (!file)
            return 0;
        output.clear();
        if (converter->drain(output) && !output.empty())
            file->append(output.data(), output.size());
        file->close();
        return file->sampleCount();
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
    case RecorderError::muted:
        return QStringLiteral("The microphone is muted.");
    case RecorderError::nothingRecorded:
        return QStringLiteral("The microphone sent no sound, so nothing was sent. Please try again.");
    case RecorderError::audioCut:
        return QStringLiteral("The microphone sent only part of the take, so nothing was sent. Please try again.");
    }
    return {};
}

AudioRecorder::AudioRecorder(CaptureFactory createCapture)
    : m_createCapture(std::move(createCapture))
    , m_engine(m_createCapture())
    , m_directory(QDir::tempPath())
{
}

AudioRecorder::~AudioRecorder()
{
    discardPending();
}

void AudioRecorder::listen()
{
    discardPending();
    if (beginCapture())
        dropEngine();
}

std::optional<RecorderFailure> AudioRecorder::start()
{
    // Listening already: the take keeps what was heard since.
    const bool listening = m_engine && m_file && !m_outputPath;
    if (!listening) {
        discardPending();
        if (auto failure = beginCapture()) {
            dropEngine();
            return failure;
        }
    }
    auto failure = openFile();
    if (failure)
        dropEngine();
    return failure;
}

std::optional<RecorderError> takeShortfall(std::chrono::milliseconds audio, std::chrono::milliseconds held)
{
    // Below this the hold itself is mostly timer and scheduling noise: only an empty file says anything.
    constexpr std::chrono::milliseconds judged{400};
    if (audio <= std::chrono::milliseconds::zero())
        return RecorderError::nothingRecorded;
    if (held >= judged && audio * 2 < held)
        return RecorderError::audioCut;
    return std::nullopt;
}

std::chrono::milliseconds AudioRecorder::recordedAudio() const
{
    return std::chrono::milliseconds(qint64(m_recordedSamples * 1000 / FlacWriter::sampleRate));
}

std::variant<QString, RecorderFailure> AudioRecorder::stop()
{
    teardown();
    if (!m_outputPath)
        return RecorderFailure::of(RecorderError::notRecording);
    // Nothing but silence: no file to send anywhere.
    if (m_input.muted) {
        discardPending();
        return RecorderFailure::of(RecorderError::muted);
    }
    return *std::exchange(m_outputPath, std::nullopt);
}

void AudioRecorder::setInputDevice(const QString& name)
{
    if (name == m_inputDevice)
        return;
    m_inputDevice = name;
    m_absenceTold = false;
}

std::optional<QString> AudioRecorder::takeInputNotice()
{
    if (!m_input.fellBack || m_absenceTold)
        return std::nullopt;
    m_absenceTold = true;
    return MicrophoneTexts::fallbackNotice.toString();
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
    // After a failure there is none. Held at once, so that any later failure is cleaned up by dropEngine.
    if (!m_engine)
        m_engine = m_createCapture();
    m_input = m_engine->findInput(m_inputDevice);
    // Found where it was chosen: its next absence is news again.
    if (!m_input.fellBack && !m_input.name.isEmpty())
        m_absenceTold = false;
    const AudioFormat format = m_input.format;
    if (!(format.sampleRate > 0) || format.channels <= 0)
        return RecorderFailure::of(RecorderError::noInput);

    auto take = std::make_shared<Take>();
    take->converter = SampleConverter::create(format);
    if (!take->converter)
        return RecorderFailure::of(RecorderError::converterUnavailable);
    m_file = take;
    m_engine->installTap(tapBufferFrames, [take](const float* samples, std::size_t frames) {
        take->write(samples, frames);
    });
    if (auto startError = m_engine->start())
        return RecorderFailure::platform(*startError);
    return std::nullopt;
}

std::optional<RecorderFailure> AudioRecorder::openFile()
{
    const QString path = QDir(m_directory).filePath(
        fileNamePrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".flac"));
    QString error;
    auto writer = FlacWriter::create(path, error);
    if (!writer)
        return RecorderFailure::platform(error);
    m_outputPath = path;
    m_file->attach(std::move(writer));
    return std::nullopt;
}

void AudioRecorder::teardown()
{
    if (m_engine)
        m_engine->stop();
    if (m_file) {
        m_recordedSamples = m_file->finish();
        m_file.reset();
    }
}

void AudioRecorder::dropEngine()
{
    discardPending();
    m_engine.reset();
}

} // namespace velnora
