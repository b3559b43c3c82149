#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace velnora {

// A one-shot or repeating timer. Destroying it cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    // (Re)starts the timer; a running timer is restarted with the new interval.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onFire, bool repeating = false) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Every delay that logic depends on is taken from a Clock, so tests can run it in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds elapsed() const = 0;
    virtual QDateTime wallTime() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Qt timers on the monotonic clock, firing on the thread that creates them.
    static Clock& system();
};

} // namespace velnora
