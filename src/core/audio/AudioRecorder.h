#pragma once

#include "core/audio/AudioCapture.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace velnora {

enum class RecorderError { noInput, converterUnavailable, notRecording, muted, nothingRecorded, audioCut };

// A failed start or stop: one of the recorder's own cases, or the platform's failure
// (the file or the capture could not be started) with its own description.
struct RecorderFailure {
    std::optional<RecorderError> error;
    QString description;

    static RecorderFailure of(RecorderError error);
    static RecorderFailure platform(QString description) { return {std::nullopt, std::move(description)}; }
};

// Records one take from the chosen input (the default one when none is chosen or it is absent) into a temporary 16 kHz mono 16-bit FLAC file,
// converting while it records so the file is complete the moment capture stops.
// Main-thread object; only the capture tap runs on the audio thread.
class AudioRecorder {
public:
    explicit AudioRecorder(CaptureFactory createCapture = createDefaultCapture);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Opens the microphone ahead of a take and keeps what it hears in memory only; a failure
    // here is left for start() to report.
    void listen();
    // Begins the take, with what listen() heard so far; otherwise discards any pending file and
    // begins capture. After a failure nothing is left behind.
    std::optional<RecorderFailure> start();
    // Ends the take and hands its file to the caller, or fails with notRecording, or with muted
    // (its file removed) when the input was muted as the take began: it holds only silence.
    std::variant<QString, RecorderFailure> stop();
    bool isRecording() const { return m_outputPath.has_value(); }
    // How much audio the file last handed out by stop() holds.
    std::chrono::milliseconds recordedAudio() const;
    // Ends any capture, drops what was heard and removes the file not handed out.
    void discardPending();

    // The input's name takes record from from now on; empty for the default one.
    void setInputDevice(const QString& name);
    // The input of the last take that got as far as reading it.
    const InputSource& input() const { return m_input; }
    // After a take began: the sentence saying that the chosen input is absent and the default one
    // stands in, when this is the first take to find it so since it was last there (or chosen).
    std::optional<QString> takeInputNotice();

    // Where takes are written; the system's temporary folder unless a test says otherwise.
    void setDirectory(const QString& directory) { m_directory = directory; }
    static QString fileNamePrefix() { return QStringLiteral("Velnora-"); }

private:
    std::optional<RecorderFailure> beginCapture();
    std::optional<RecorderFailure> openFile();
    // Stops capture before the file is finalised, so no buffer lands in a closed file.
    void teardown();
    // After a failure: as discardPending, and the engine goes too, so nothing is left behind.
    void dropEngine();

    struct Take;

    CaptureFactory m_createCapture;
    // Made with the recorder and kept from take to take: it holds the connection to the sound
    // server, and a take that needs no new one starts sooner. Dropped after a failure.
    std::unique_ptr<AudioCapture> m_engine;
    // The open file with its converter; the capture tap shares it while capture runs.
    std::shared_ptr<Take> m_file;
    std::optional<QString> m_outputPath;
    QString m_directory;
    QString m_inputDevice;
    InputSource m_input;
    // The user has been told that the chosen input is absent.
    bool m_absenceTold = false;
    std::uint64_t m_recordedSamples = 0;
};

// The user-facing sentence of a recorder case.
QString description(RecorderError error);

// Why a take that was recorded for `held` but whose file holds only `audio` must not be sent:
// a microphone that delivered nothing, or far less than the user spoke, would lose words silently.
std::optional<RecorderError> takeShortfall(std::chrono::milliseconds audio, std::chrono::milliseconds held);

} // namespace velnora
