/*
 * A test clock whose time moves only when advance is called. Each timer it creates joins its list
 * and leaves it when destroyed; the clock's destructor detaches the timers still alive, so they no
 * longer touch it. advance fires the due timers one at a time, in deadline order with ties going
 * to the one started first. It sets the time to each deadline before the callback and processes
 * events after it.
 */
#include "support/ManualClock.h"

#include <QCoreApplication>

#include <algorithm>

namespace velnora::test {

class ManualClock::ManualTimer final : public Timer {
public:
    explicit ManualTimer(ManualClock& clock)
        : m_clock(&clock)
    {
        m_clock->m_timers.push_back(this);
    }
    ~ManualTimer() override
    {
        if (m_clock)
            m_clock->m_timers.remove(this);
    }

    void start(std::chrono::milliseconds interval, std::function<void()> onFire, bool repeating) override
    {
        m_interval = interval;
        m_onFire = std::move(onFire);
        m_repeating = repeating;
        // A timer detached from its clock counts from zero and is never fired.
        m_deadline = (m_clock ? m_clock->m_now : std::chrono::milliseconds(0)) + interval;
        m_order = m_clock ? ++m_clock->m_sequence : 0;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock* m_clock;
    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_deadline{0};
    std::function<void()> m_onFire;
    quint64 m_order = 0;
    bool m_repeating = false;
    bool m_active = false;
};

ManualClock::ManualClock(QDateTime wallOrigin)
    : m_wallOrigin(std::move(wallOrigin))
{
}

ManualClock::~ManualClock()
{
    for (ManualTimer* timer : m_timers)
        timer->m_clock = nullptr;
}

std::unique_ptr<Timer> ManualClock::createTimer() { return std::make_unique<ManualTimer>(*this); }

int ManualClock::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const ManualTimer* t) { return t->m_active; }));
}

void ManualClock::advance(std::chrono::milliseconds duration)
{
    const std::chrono::milliseconds target = m_now + duration;
    for (;;) {
        ManualTimer* next = nullptr;
        // The list is scanned again after each firing, because a callback may start, stop or
        // destroy timers.
        for (ManualTimer* timer : m_timers) {
            if (!timer->m_active || timer->m_deadline > target)
                continue;
            if (!next || timer->m_deadline < next->m_deadline
                || (timer->m_deadline == next->m_deadline && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        m_now = next->m_deadline;
        if (next->m_repeating) {
            // A repeating timer moves at least 1 ms forward, so a zero interval cannot fire
            // forever within one advance.
            next->m_deadline += std::max(next->m_interval, std::chrono::milliseconds(1));
            // The new sequence number puts a repeating timer behind others that are due at the
            // same time.
            next->m_order = ++m_sequence;
        } else {
            next->m_active = false;
        }
        // The callback is copied first, because it may restart or destroy its own timer.
        auto callback = next->m_onFire;
        if (callback)
            callback();
        QCoreApplication::processEvents();
    }
    // Time always ends at the target, even when no timer was due.
    m_now = target;
    QCoreApplication::processEvents();
}

} // namespace velnora::test
