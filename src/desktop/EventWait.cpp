/*
 * Spins a local event loop until a condition holds or a deadline timer from the given clock fires.
 */
#include "desktop/EventWait.h"

#include "common/Clock.h"

#include <QEventLoop>

namespace velnora {

bool waitRunningEvents(Clock& clock, std::chrono::milliseconds limit, const std::function<bool()>& done,
                       std::chrono::milliseconds poll)
{
    bool over = false;
    const std::unique_ptr<Timer> deadline = clock.createTimer();
    deadline->start(limit, [&over] { over = true; });
    const std::unique_ptr<Timer> ticks = clock.createTimer();
    // Without the repeating empty tick, WaitForMoreEvents could sleep past a change in done() that
    // posts no event.
    if (poll.count() > 0)
        ticks->start(poll, [] {}, true);
    QEventLoop loop;
    while (!done() && !over)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace velnora
