#pragma once

#include <chrono>
#include <functional>

namespace velnora {

class Clock;

// Runs the event loop, which serves the borrowed clipboard to the windows reading it, until
// `done` holds or `limit` has passed on `clock`; whether `done` held.
bool waitWhileServing(Clock& clock, std::chrono::milliseconds limit, const std::function<bool()>& done);

} // namespace velnora
