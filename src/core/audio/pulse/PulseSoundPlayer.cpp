/*
 * Plays named cues, each on its own mono float playback stream over one shared connection that is
 * made on first use and replaced once it breaks. play queues a sound under the loop's lock;
 * startPending, run from play and from the connection's state callback, turns the queue into
 * voices once the context is ready. Each voice writes its samples in onWritable, drains, and is
 * removed through endVoice, deferred by endVoiceLater inside stream callbacks. m_voices is a list
 * so the Voice pointers given to libpulse stay valid as other voices come and go.
 */
#include "core/audio/pulse/PulseSoundPlayer.h"

#include "core/audio/sounds/CueSynth.h"

#include <algorithm>
#include <memory>

namespace velnora {

SoundPlayer& SoundPlayer::shared()
{
    // A function-local static, built on first call; its destructor ends the remaining voices at
    // program exit.
    static pulse::SoundPlayer player;
    return player;
}

namespace pulse {

SoundPlayer::~SoundPlayer()
{
    if (!m_connection)
        return;
    {
        Connection::Locker lock(*m_connection);
        while (!m_voices.empty())
            endVoice(&m_voices.front());
    }
    m_connection.reset();
}

void SoundPlayer::play(const QString& name, SoundOptions options)
{
    Samples samples = sounds::sound(name);
    if (!samples)
        return;
    // A connection that has failed is replaced; its thread ends at once.
    if (m_connection) {
        bool broken;
        {
            Connection::Locker lock(*m_connection);
            broken = m_connection->isBroken();
            // The voices and queued sounds belong to the failed context, so they go under its lock
            // before it does.
            if (broken) {
                while (!m_voices.empty())
                    endVoice(&m_voices.front());
                m_pending.clear();
            }
        }
        // Reset outside the lock: destroying the connection joins its thread, which must not hold
        // it.
        if (broken)
            m_connection.reset();
    }
    if (!m_connection) {
        m_connection = std::make_unique<Connection>();
        if (!m_connection->startThread()) {
            m_connection.reset();
            return;
        }
        Connection::Locker lock(*m_connection);
        if (!m_connection->begin([this, connection = m_connection.get()] { startPending(*connection); }))
            return;
    }
    Connection::Locker lock(*m_connection);
    m_pending.push_back({std::move(samples), options});
    startPending(*m_connection);
}

void SoundPlayer::waitUntilIdle(std::chrono::milliseconds timeout)
{
    if (!m_connection)
        return;
    Connection::Locker lock(*m_connection);
    m_connection->waitFor(
        [this] { return m_connection->isBroken() || (m_pending.empty() && m_voices.empty()); }, timeout);
}

void SoundPlayer::startPending(Connection& connection)
{
    if (connection.isBroken()) {
        m_pending.clear();
        return;
    }
    if (!connection.isReady())
        return;
    // The queue is swapped out first so each pending sound starts once.
    for (const Pending& sound : std::exchange(m_pending, {}))
        startVoice(connection, sound);
}

void SoundPlayer::startVoice(Connection& connection, const Pending& sound)
{
    if (sound.options.restart) {
        // The same sound's samples are shared: a voice holding them plays it still.
        for (auto at = m_voices.begin(); at != m_voices.end();) {
            // Advanced before endVoice erases the element it points at.
            Voice& earlier = *at++;
            if (earlier.samples == sound.samples && !earlier.ending)
                endVoice(&earlier);
        }
    }
    static const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, sounds::sampleRate, 1};
    pa_stream* stream = pa_stream_new(connection.context(), "Velnora cue", &spec, nullptr);
    if (!stream)
        return;
    // Ids only grow, so a deferred end never mistakes a new voice at a reused address for the one
    // it was meant for.
    Voice& voice = m_voices.emplace_back(Voice{this, &connection, sound.samples, stream, 0, ++m_nextVoiceId});
    pa_stream_set_write_callback(stream, onWritable, &voice);
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* data) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
                auto* v = static_cast<Voice*>(data);
                v->player->endVoiceLater(v);
            }
        },
        &voice);
    pa_cvolume volume;
    // Clamped first, so a volume of 1.7 plays at full scale and -0.2 is silent.
    pa_cvolume_set(&volume, spec.channels, pa_sw_volume_from_linear(std::clamp(double(sound.options.volume), 0.0, 1.0)));
    if (pa_stream_connect_playback(stream, nullptr, nullptr, pa_stream_flags_t(0), &volume, nullptr) < 0)
        endVoice(&voice);
}

void SoundPlayer::endVoice(Voice* voice)
{
    pa_stream_set_write_callback(voice->stream, nullptr, nullptr);
    pa_stream_set_state_callback(voice->stream, nullptr, nullptr);
    pa_stream_disconnect(voice->stream);
    pa_stream_unref(voice->stream);
    Connection* connection = voice->connection;
    m_voices.remove_if([voice](const Voice& v) { return &v == voice; });
    connection->signal();
}

// Freeing a stream inside its own drain or state callback makes libpulse release it twice,
// so the voice is ended on the next loop iteration, found again by its id.
void SoundPlayer::endVoiceLater(Voice* voice)
{
    if (voice->ending)
        return;
    voice->ending = true;
    struct Pending {
        SoundPlayer* player;
        quint64 id;
    };
    pa_mainloop_api_once(
        voice->connection->api(),
        [](pa_mainloop_api*, void* data) {
            // Takes ownership of the heap Pending so it is freed after the lookup either way.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            auto& voices = pending->player->m_voices;
            const auto found = std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == pending->id; });
            // The voice may already be gone, ended by the destructor or by a broken connection
            // before this task ran.
            if (found != voices.end())
                pending->player->endVoice(&*found);
        },
        new Pending{this, voice->id});
}

void SoundPlayer::onWritable(pa_stream* stream, std::size_t bytes, void* data)
{
    auto* voice = static_cast<Voice*>(data);
    const std::vector<float>& samples = *voice->samples;
    // Writes what the server asks for, capped by what remains and rounded down to whole floats:
    // with 400 samples left (1600 bytes), a request of 1602 bytes writes 1600, one of 1026 writes
    // 1024.
    const std::size_t remaining = (samples.size() - voice->written) * sizeof(float);
    const std::size_t length = std::min(bytes, remaining) / sizeof(float) * sizeof(float);
    if (length > 0) {
        pa_stream_write(stream, samples.data() + voice->written, length, nullptr, 0, PA_SEEK_RELATIVE);
        voice->written += length / sizeof(float);
    }
    if (voice->written < samples.size())
        return;
    // Everything is queued: let the server play it out, then close the stream.
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    // Its callback runs inside libpulse's dispatch, so it ends the voice later, not directly.
    pa_operation* drain = pa_stream_drain(
        stream, [](pa_stream*, int, void* v) { static_cast<Voice*>(v)->player->endVoiceLater(static_cast<Voice*>(v)); },
        voice);
    if (drain)
        pa_operation_unref(drain);
    else
        voice->player->endVoice(voice);
}

} // namespace pulse
} // namespace velnora
