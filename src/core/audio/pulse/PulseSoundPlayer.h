#pragma once

#include "core/audio/SoundPlayer.h"
#include "core/audio/pulse/PulseConnection.h"

#include <list>
#include <memory>
#include <vector>

namespace velnora::pulse {

// Each sound is one short playback stream; the connection is opened on first use and
// opened again after the server has gone away.
class SoundPlayer final : public velnora::SoundPlayer {
public:
    SoundPlayer() = default;
    ~SoundPlayer() override;

    void play(const QString& name, SoundOptions options = {}) override;
    void waitUntilIdle(std::chrono::milliseconds timeout) override;

private:
    using Samples = std::shared_ptr<const std::vector<float>>;
    struct Pending {
        Samples samples;
        SoundOptions options;
    };
    struct Voice {
        SoundPlayer* player;
        Connection* connection;
        Samples samples;
        pa_stream* stream = nullptr;
        std::size_t written = 0;
        quint64 id = 0;
        bool ending = false;
    };

    // Callbacks are handed their connection: m_connection may be changing on the main thread.
    void startPending(Connection& connection);
    void startVoice(Connection& connection, const Pending& sound);
    // Ends a voice from inside one of its stream's callbacks, once libpulse has left them.
    void endVoiceLater(Voice* voice);
    void endVoice(Voice* voice);
    static void onWritable(pa_stream* stream, std::size_t bytes, void* data);

    std::unique_ptr<Connection> m_connection;
    // Both guarded by the connection's lock.
    std::vector<Pending> m_pending;
    std::list<Voice> m_voices;
    quint64 m_nextVoiceId = 0;
};

} // namespace velnora::pulse
