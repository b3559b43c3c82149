#include "core/audio/pulse/PulseCapture.h"

#include <QByteArray>

namespace velnora {

std::unique_ptr<AudioCapture> createDefaultCapture()
{
    return std::make_unique<pulse::Capture>();
}

namespace pulse {
namespace {

using namespace std::chrono_literals;

// A local server answers in milliseconds; this only bounds a wedged one.
constexpr auto serverTimeout = 2000ms;
// How long stopping waits for audio already heard but not yet handed over (a busy machine
// delivers late); it only bounds a source that stalled.
constexpr auto tailTimeout = 500ms;

// Filled by a query callback on the connection's thread, read once the query has ended.
struct SourceQuery {
    Connection* connection = nullptr;
    QByteArray name;
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* query = static_cast<SourceQuery*>(data);
    if (info && info->default_source_name)
        query->name = info->default_source_name;
    query->connection->signal();
}

void onSourceInfo(pa_context*, const pa_source_info* info, int last, void* data)
{
    auto* query = static_cast<SourceQuery*>(data);
    if (info && !last) {
        query->found = true;
        query->spec = info->sample_spec;
        query->map = info->channel_map;
    }
    query->connection->signal();
}

} // namespace

Capture::~Capture()
{
    stop();
}

AudioFormat Capture::inputFormat()
{
    if (!m_connection.isReady() && !m_connection.connect(serverTimeout)) {
        m_lastError = m_connection.lastError();
        return {};
    }
    Connection::Locker lock(m_connection);
    SourceQuery query;
    query.connection = &m_connection;
    await(m_connection, pa_context_get_server_info(m_connection.context(), onServerInfo, &query), serverTimeout);
    if (query.name.isEmpty())
        return {};
    await(m_connection,
          pa_context_get_source_info_by_name(m_connection.context(), query.name.constData(), onSourceInfo, &query),
          serverTimeout);
    if (!query.found)
        return {};
    m_sourceName = QString::fromUtf8(query.name);
    m_spec = query.spec;
    m_map = query.map;
    return {double(m_spec.rate), int(m_spec.channels)};
}

void Capture::installTap(std::size_t bufferFrames, Tap tap)
{
    Connection::Locker lock(m_connection);
    m_bufferFrames = bufferFrames;
    m_tap = std::move(tap);
}

std::optional<QString> Capture::start()
{
    if (!m_connection.isReady() || m_sourceName.isEmpty())
        return QStringLiteral("No microphone was found.");
    Connection::Locker lock(m_connection);
    // The source's own rate and channels, as float: all conversion is ours.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, m_spec.rate, m_spec.channels};
    m_stream = pa_stream_new(m_connection.context(), "Velnora take", &spec,
                             pa_channel_map_valid(&m_map) && m_map.channels == spec.channels ? &m_map : nullptr);
    if (!m_stream) {
        m_lastError = m_connection.lastError();
        return QString::fromUtf8(pa_strerror(m_lastError));
    }
    pa_stream_set_state_callback(
        m_stream, [](pa_stream*, void* self) { static_cast<Connection*>(self)->signal(); }, &m_connection);
    pa_stream_set_read_callback(m_stream, onReadable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(m_bufferFrames * pa_frame_size(&spec));
    const QByteArray source = m_sourceName.toUtf8();
    if (pa_stream_connect_record(m_stream, source.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
        m_lastError = m_connection.lastError();
        return QString::fromUtf8(pa_strerror(m_lastError));
    }
    const bool ready = m_connection.waitFor(
        [this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        serverTimeout);
    if (!ready || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        m_lastError = ready ? m_connection.lastError() : PA_ERR_TIMEOUT;
        return QString::fromUtf8(pa_strerror(m_lastError));
    }
    m_framesDelivered = 0;
    m_running.start();
    return std::nullopt;
}

// The take holds everything heard until stop() was called: audio the server captured but has
// not handed over yet (a fragment in flight, a late first fragment on a busy machine) is waited for.
void Capture::collectTail()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY || !m_running.isValid())
        return;
    const auto heard = std::size_t(double(m_running.elapsed()) * m_spec.rate / 1000.0);
    // The server hands audio over a fragment at a time: the last partial one never comes.
    const std::size_t expected = heard > m_bufferFrames ? heard - m_bufferFrames : 0;
    m_connection.waitFor([this, expected] {
        return m_framesDelivered >= expected || pa_stream_get_state(m_stream) != PA_STREAM_READY;
    }, tailTimeout);
}

void Capture::stop()
{
    {
        Connection::Locker lock(m_connection);
        collectTail();
        if (m_stream) {
            // Under the lock no read callback is running, and none can start once they are unset.
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
    }
    m_tap = nullptr;
}

void Capture::onReadable(pa_stream* stream, std::size_t, void* data)
{
    auto* self = static_cast<Capture*>(data);
    const std::size_t frameSize = sizeof(float) * self->m_spec.channels;
    while (pa_stream_readable_size(stream) > 0) {
        const void* bytes = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
            return;
        // A hole (no data) is dropped like any failed buffer.
        if (bytes && self->m_tap)
            self->m_tap(static_cast<const float*>(bytes), length / frameSize);
        self->m_framesDelivered += length / frameSize;
        pa_stream_drop(stream);
    }
    self->m_connection.signal();
}

} // namespace pulse
} // namespace velnora
