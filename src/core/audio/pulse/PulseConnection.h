#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

namespace velnora::pulse {

// A local server answers in milliseconds; this only bounds a wedged one.
inline constexpr std::chrono::milliseconds serverTimeout{2000};

// A client connection on its own libpulse thread. Callbacks run on that thread with the
// loop's lock held; every other use of the context takes the lock (Locker).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the connection's thread (without the lock), then, with the lock held, starts
    // connecting to the user's server (never starting one) without waiting; onStateChange runs
    // on that thread. False when either fails at once.
    bool startThread();
    bool begin(std::function<void()> onStateChange = {});
    // Waits (lock held) for the connection begun to be ready; false when it failed or the time is up.
    bool awaitReady(std::chrono::milliseconds timeout);
    // Waits (lock held) until `done` holds or the time is up; callbacks call signal().
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }

    // The thread runs: only then may the lock be taken.
    bool isRunning() const { return m_running; }
    pa_context* context() const { return m_context; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }
    int lastError() const { return m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONREFUSED; }
    // No context, or one that has failed or ended: it will never become ready.
    bool isBroken() const { return !m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }
    bool isReady() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }

    class Locker {
    public:
        explicit Locker(Connection& connection) : m_loop(connection.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Locker() { pa_threaded_mainloop_unlock(m_loop); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::function<void()> m_onStateChange;
    bool m_running = false;
};

// Waits for an operation to end (lock held).
void await(Connection& connection, pa_operation* operation, std::chrono::milliseconds timeout);

} // namespace velnora::pulse
