/*
 * Provides the production Clock: monotonic elapsed time from a QElapsedTimer started when the
 * singleton is built, wall time in UTC, and Timer objects backed by precise QTimers. Clock::system
 * hands out one function-local instance.
 */
#include "common/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace velnora {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // The QTimer is the context, so the connection dies with the timer.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // Copy first: the callback may restart or destroy this timer.
            auto callback = m_onFire;
            if (callback)
                callback();
        });
    }

    void start(std::chrono::milliseconds interval, std::function<void()> onFire, bool repeating) override
    {
        m_onFire = std::move(onFire);
        // Single-shot unless repeating; QTimer::start restarts a running timer with the new
        // interval, as Timer::start promises.
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_origin.start(); }
    std::chrono::milliseconds elapsed() const override { return std::chrono::milliseconds(m_origin.elapsed()); }
    QDateTime wallTime() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }

private:
    QElapsedTimer m_origin;
};

} // namespace

Clock& Clock::system()
{
    // Built on the first call, with thread-safe initialisation; elapsed counts from that moment.
    static SystemClock clock;
    return clock;
}

} // namespace velnora
