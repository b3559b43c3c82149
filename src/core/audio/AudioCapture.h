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

// One capture session on the default input (the recorder's audio engine).
class AudioCapture {
public:
    // Runs on the capture thread with one buffer of interleaved frames.
    using Tap = std::function<void(const float* samples, std::size_t frames)>;

    virtual ~AudioCapture() = default;

    // The default input's own format; a zero rate or channel count when there is none.
    virtual AudioFormat inputFormat() = 0;
    // The default input's name, empty when there is none.
    virtual QString inputName() const = 0;
    // The one tap, fed buffers of about bufferFrames frames once capture has started.
    virtual void installTap(std::size_t bufferFrames, Tap tap) = 0;
    // Starts capture; on failure, a description of it.
    virtual std::optional<QString> start() = 0;
    // Stops capture and removes the tap: once this returns the tap is never called again.
    virtual void stop() = 0;
};

using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

// The sound server's default source.
std::unique_ptr<AudioCapture> createDefaultCapture();

} // namespace velnora
