#include "core/audio/pulse/PulseCapture.h"

#include <QByteArray>

namespace velnora {

std::unique_ptr<AudioCapture> createDefaultCapture()
{
    return std::make_unique<pulse::Capture>();
}

namespace pulse {
namespace {

// How long stopping waits for audio already heard but not yet handed over, as long as any
// answer of the server: beside busy loops and a whole desktop the server handed over the last
// second of a take more than half a second late, and the take was lost. It only bounds a
// server or source that stalled.
constexpr auto tailTimeout = serverTimeout;

// Filled by a query callback on the connection's thread, read once the query has ended.
struct SourceQuery {
    Connection* connection = nullptr;
    QByteArray name;
    bool found = false;
    bool muted = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

void onSourceInfo(pa_context*, const pa_source_info* info, int last, void* data)
{
    auto* query = static_cast<SourceQuery*>(data);
    if (info && !last) {
        query->found = true;
        query->name = info->name;
        query->spec = info->sample_spec;
        query->map = info->channel_map;
        query->muted = info->mute != 0;
    }
    query->connection->signal();
}

// Asks for one source by name (lock held).
SourceQuery askSource(Connection& connection, const QByteArray& name)
{
    SourceQuery query;
    query.connection = &connection;
    await(connection, pa_context_get_source_info_by_name(connection.context(), name.constData(), onSourceInfo, &query),
          serverTimeout);
    return query;
}

} // namespace

Capture::Capture()
{
    beginConnecting();
}

Capture::~Capture()
{
    stop();
}

void Capture::beginConnecting()
{
    if (m_connection && m_connection->isRunning()) {
        Connection::Locker lock(*m_connection);
        if (!m_connection->isBroken())
            return;
        endStream();
    }
    m_connection = std::make_unique<Connection>();
    if (!m_connection->startThread())
        return;
    Connection::Locker lock(*m_connection);
    m_connection->begin();
}

bool Capture::connect()
{
    beginConnecting();
    if (m_connection->isRunning() && [this] {
            Connection::Locker lock(*m_connection);
            return m_connection->awaitReady(serverTimeout);
        }())
        return true;
    m_lastError = m_connection->lastError();
    return false;
}

InputSource Capture::findInput(const QString& preferred)
{
    m_sourceName.clear();
    if (!connect())
        return {};
    Connection::Locker lock(*m_connection);
    // One request: the server resolves its default source itself. A second only when the
    // source asked for has gone.
    static const QByteArray defaultSource = QByteArrayLiteral("@DEFAULT_SOURCE@");
    SourceQuery query = askSource(*m_connection, preferred.isEmpty() ? defaultSource : preferred.toUtf8());
    const bool fellBack = !query.found && !preferred.isEmpty();
    if (fellBack)
        query = askSource(*m_connection, defaultSource);
    if (!query.found)
        return {};
    m_sourceName = QString::fromUtf8(query.name);
    m_spec = query.spec;
    m_map = query.map;
    return {{double(m_spec.rate), int(m_spec.channels)}, m_sourceName, query.muted, fellBack};
}

void Capture::installTap(std::size_t bufferFrames, Tap tap)
{
    // Without a running connection no callback can be reading these.
    if (!m_connection->isRunning()) {
        m_bufferFrames = bufferFrames;
        m_tap = std::move(tap);
        return;
    }
    Connection::Locker lock(*m_connection);
    m_bufferFrames = bufferFrames;
    m_tap = std::move(tap);
}

std::optional<QString> Capture::start()
{
    if (!m_connection->isRunning() || m_sourceName.isEmpty())
        return QStringLiteral("No microphone was found.");
    Connection::Locker lock(*m_connection);
    // The source's own rate and channels, as float: all conversion is ours.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, m_spec.rate, m_spec.channels};
    m_stream = pa_stream_new(m_connection->context(), "Velnora take", &spec,
                             pa_channel_map_valid(&m_map) && m_map.channels == spec.channels ? &m_map : nullptr);
    if (!m_stream) {
        m_lastError = m_connection->lastError();
        return QString::fromUtf8(pa_strerror(m_lastError));
    }
    m_framesDelivered = 0;
    pa_stream_set_state_callback(
        m_stream, [](pa_stream*, void* connection) { static_cast<Connection*>(connection)->signal(); }, m_connection.get());
    pa_stream_set_read_callback(m_stream, onReadable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(m_bufferFrames * pa_frame_size(&spec));
    const QByteArray source = m_sourceName.toUtf8();
    if (pa_stream_connect_record(m_stream, source.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
        m_lastError = m_connection->lastError();
        endStream();
        return QString::fromUtf8(pa_strerror(m_lastError));
    }
    const bool ready = m_connection->waitFor(
        [this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        serverTimeout);
    if (!ready || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        m_lastError = ready ? m_connection->lastError() : PA_ERR_TIMEOUT;
        endStream();
        return QString::fromUtf8(pa_strerror(m_lastError));
    }
    m_running.start();
    return std::nullopt;
}

// The take holds everything heard until stop() was called, waited for if it has not come yet:
// - what the server says it has captured for this stream by now: what it has put into the
//   stream (some perhaps still on its way, or unread while a busy machine keeps this thread
//   waiting) and what its source holds but has not passed on yet;
// - and at least as long as the stream has run, less the fragment that is never completed: a
//   source that first delivers a while after the stream began (a sink's monitor that had
//   rendered ahead) owes the take that much.
// The time limit only bounds a server or source that stalled.
void Capture::collectTail()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY || !m_running.isValid())
        return;
    const auto heard = std::size_t(double(m_running.elapsed()) * m_spec.rate / 1000.0);
    std::size_t expected = heard > m_bufferFrames ? heard - m_bufferFrames : 0;
    QElapsedTimer waited;
    waited.start();
    m_timingAnswer = TimingAnswer::pending;
    if (pa_operation* update = pa_stream_update_timing_info(
            m_stream,
            [](pa_stream*, int success, void* data) {
                auto* self = static_cast<Capture*>(data);
                self->m_timingAnswer = success ? TimingAnswer::given : TimingAnswer::refused;
                self->m_connection->signal();
            },
            this)) {
        m_connection->waitFor(
            [this] { return m_timingAnswer != TimingAnswer::pending || pa_stream_get_state(m_stream) != PA_STREAM_READY; },
            tailTimeout);
        pa_operation_cancel(update);
        pa_operation_unref(update);
    }
    const pa_timing_info* timing = m_timingAnswer == TimingAnswer::given ? pa_stream_get_timing_info(m_stream) : nullptr;
    if (timing && timing->write_index > 0) {
        const pa_sample_spec* spec = pa_stream_get_sample_spec(m_stream);
        const std::size_t captured = (std::size_t(timing->write_index) + pa_usec_to_bytes(timing->source_usec, spec))
            / pa_frame_size(spec);
        expected = std::max(expected, captured);
    }
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, tailTimeout.count() - waited.elapsed()));
    m_connection->waitFor(
        [this, expected] { return m_framesDelivered >= expected || pa_stream_get_state(m_stream) != PA_STREAM_READY; },
        left);
}

void Capture::stop()
{
    if (m_connection->isRunning()) {
        Connection::Locker lock(*m_connection);
        collectTail();
        endStream();
    }
    m_tap = nullptr;
}

// Under the lock no read callback is running, and none can start once they are unset.
void Capture::endStream()
{
    m_running.invalidate();
    if (!m_stream)
        return;
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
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
    self->m_connection->signal();
}

} // namespace pulse
} // namespace velnora
