#pragma once

#include <chrono>
#include <functional>

namespace velnora {

class Clock;

// Runs the event loop (which serves a borrowed clipboard to the windows reading it) until `done`
// holds or `limit` has passed on `clock`; whether `done` held. With a `poll` interval, `done` is
// also asked at each tick, for what no event announces.
bool waitRunningEvents(Clock& clock, std::chrono::milliseconds limit, const std::function<bool()>& done,
                       std::chrono::milliseconds poll = {});

} // namespace velnora
