#pragma once

#include <chrono>
#include <functional>

namespace velnora::test {

// Processes events until `done` holds or `timeout` passes in real time; tells whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Lets `duration` of real time pass while processing events (a key held by a test's fingers).
void waitRealTime(std::chrono::milliseconds duration);

} // namespace velnora::test
