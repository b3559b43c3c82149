#pragma once

#include "core/audio/AudioCapture.h"
#include "core/audio/pulse/PulseConnection.h"

#include <QElapsedTimer>

namespace velnora::pulse {

// A record stream on the server's default source, in the source's own rate and channels,
// as float samples; the tap runs on the connection's thread.
class Capture final : public AudioCapture {
public:
    Capture() = default;
    ~Capture() override;

    AudioFormat inputFormat() override;
    QString inputName() const override { return m_sourceName; }
    void installTap(std::size_t bufferFrames, Tap tap) override;
    std::optional<QString> start() override;
    void stop() override;

    // The server's reason for the last failure (a PA_ERR_ code), 0 when there was none.
    int lastError() const { return m_lastError; }

private:
    static void onReadable(pa_stream* stream, std::size_t bytes, void* self);
    void collectTail();

    Connection m_connection;
    pa_stream* m_stream = nullptr;
    QString m_sourceName;
    pa_sample_spec m_spec{};
    pa_channel_map m_map{};
    std::size_t m_bufferFrames = 4096;
    Tap m_tap;
    int m_lastError = 0;
    // Since the stream became ready, and the frames handed to the tap since (loop's lock).
    QElapsedTimer m_running;
    std::size_t m_framesDelivered = 0;
};

} // namespace velnora::pulse
