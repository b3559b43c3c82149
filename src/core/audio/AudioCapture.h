#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace velnora {

// What an input delivers: interleaved 32-bit float frames at its own rate.
struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;
};

// The input a capture found: the one asked for by name, or the default one when that is absent.
struct InputSource {
    // A zero rate or channel count when there is none.
    AudioFormat format;
    // Empty when there is none.
    QString name;
    // The server delivers only silence from it.
    bool muted = false;
    // The input asked for is absent: this is the default one standing in.
    bool fellBack = false;
};

// One capture session on an input (the recorder's audio engine).
class AudioCapture {
public:
    // Runs on the capture thread with one buffer of interleaved frames.
    using Tap = std::function<void(const float* samples, std::size_t frames)>;

    virtual ~AudioCapture() = default;

    // Finds the input named `preferred` (the default one when that is empty or absent) for the
    // next start, in its own format.
    virtual InputSource findInput(const QString& preferred) = 0;
    // The one tap, fed buffers of about bufferFrames frames once capture has started.
    virtual void installTap(std::size_t bufferFrames, Tap tap) = 0;
    // Starts capture; on failure, a description of it.
    virtual std::optional<QString> start() = 0;
    // Stops capture and removes the tap: once this returns the tap is never called again.
    virtual void stop() = 0;
};

using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

// A record stream on one of the sound server's sources.
std::unique_ptr<AudioCapture> createDefaultCapture();

} // namespace velnora
