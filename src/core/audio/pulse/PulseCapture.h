#pragma once

#include "core/audio/AudioCapture.h"
#include "core/audio/pulse/PulseConnection.h"

#include <QElapsedTimer>

#include <memory>

namespace velnora::pulse {

// A record stream on one of the server's sources, in the source's own rate and channels,
// as float samples; the tap runs on the connection's thread. The connection outlives each
// stream, so that a take kept for another starts with one request to the server, not a new
// connection: on a busy machine each exchange with the server can take tens of milliseconds,
// and nothing is heard until the stream exists.
class Capture final : public AudioCapture {
public:
    // Begins connecting at once, so that the first take finds the connection made.
    Capture();
    ~Capture() override;

    InputSource findInput(const QString& preferred) override;
    void installTap(std::size_t bufferFrames, Tap tap) override;
    std::optional<QString> start() override;
    void stop() override;

    // The server's reason for the last failure (a PA_ERR_ code), 0 when there was none.
    int lastError() const { return m_lastError; }

private:
    static void onReadable(pa_stream* stream, std::size_t bytes, void* self);
    // Begins connecting anew, unless a connection is there or under way.
    void beginConnecting();
    // Waits for the connection to be ready; false when it could not be made.
    bool connect();
    void collectTail();
    void endStream();

    std::unique_ptr<Connection> m_connection;
    pa_stream* m_stream = nullptr;
    QString m_sourceName;
    pa_sample_spec m_spec{};
    pa_channel_map m_map{};
    std::size_t m_bufferFrames = 4096;
    Tap m_tap;
    int m_lastError = 0;
    // Since the stream became ready, and the frames it has handed over since (loop's lock).
    QElapsedTimer m_running;
    std::size_t m_framesDelivered = 0;
    // The server's answer to the timing request made on stopping (loop's lock).
    enum class TimingAnswer { pending, given, refused } m_timingAnswer = TimingAnswer::pending;
};

} // namespace velnora::pulse
