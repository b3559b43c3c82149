#pragma once

#include "common/Clock.h"

#include <list>

namespace velnora::test {

// Virtual time: timers fire only when the test advances the clock.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime wallOrigin = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    ~ManualClock() override;

    std::chrono::milliseconds elapsed() const override { return m_now; }
    QDateTime wallTime() const override { return m_wallOrigin.addMSecs(m_now.count()); }
    std::unique_ptr<Timer> createTimer() override;

    // Moves time forward, firing every timer that falls due on the way, in deadline
    // order; queued Qt events are delivered after each firing.
    void advance(std::chrono::milliseconds duration);
    int activeTimers() const;

private:
    class ManualTimer;
    friend class ManualTimer;

    std::chrono::milliseconds m_now{0};
    QDateTime m_wallOrigin;
    std::list<ManualTimer*> m_timers;
    quint64 m_sequence = 0;
};

} // namespace velnora::test
