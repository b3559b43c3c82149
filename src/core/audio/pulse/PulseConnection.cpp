/*
 * Runs one libpulse client context on a threaded main loop. The thread is started first, the
 * context is begun under the loop's lock, and callers then block in waitFor, sleeping on the loop
 * until a predicate holds or a loop timer fires. Callbacks wake them through signal(), so each
 * predicate is tested again after every state change or answer.
 */
#include "core/audio/pulse/PulseConnection.h"

namespace velnora::pulse {

Connection::Connection()
    : m_loop(pa_threaded_mainloop_new())
{
}

Connection::~Connection()
{
    if (!m_loop)
        return;
    if (m_context) {
        Locker lock(*this);
        // Cleared first so the disconnect cannot run m_onStateChange or signal() during teardown.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // Joins the loop's thread; must not hold the lock.
    if (m_running)
        pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool Connection::startThread()
{
    if (!m_loop)
        return false;
    if (!m_running)
        m_running = pa_threaded_mainloop_start(m_loop) >= 0;
    return m_running;
}

bool Connection::begin(std::function<void()> onStateChange)
{
    if (!m_running || m_context)
        return false;
    m_onStateChange = std::move(onStateChange);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Velnora");
    if (!m_context)
        return false;
    pa_context_set_state_callback(
        m_context,
        [](pa_context*, void* data) {
            auto* self = static_cast<Connection*>(data);
            if (self->m_onStateChange)
                self->m_onStateChange();
            self->signal();
        },
        this);
    // Never spawn a server: no server means no sound.
    return pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool Connection::awaitReady(std::chrono::milliseconds timeout)
{
    // Stops on either outcome, so a refused connection returns false at once, not after the whole
    // timeout.
    return waitFor([this] { return isReady() || isBroken(); }, timeout) && isReady();
}

bool Connection::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    struct Deadline {
        Connection* connection;
        bool passed = false;
    } deadline{this};
    if (!m_context)
        return done();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* d = static_cast<Deadline*>(data);
            d->passed = true;
            d->connection->signal();
        },
        &deadline);
    bool ok = done();
    while (!ok && !deadline.passed) {
        // Releases the lock while asleep so the loop's thread can run callbacks; each signal()
        // wakes it to test done again.
        pa_threaded_mainloop_wait(m_loop);
        ok = done();
    }
    // The deadline lives on this frame, so the timer is freed before returning.
    if (timer)
        api->time_free(timer);
    return ok;
}

void await(Connection& connection, pa_operation* operation, std::chrono::milliseconds timeout)
{
    if (!operation)
        return;
    connection.waitFor([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeout);
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

} // namespace velnora::pulse
