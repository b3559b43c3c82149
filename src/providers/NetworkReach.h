#pragma once

namespace velnora::NetworkReach {

// Whether this machine has a way out at all: an interface other than loopback that is up, and
// a default route (IPv4 or IPv6). Without one, no name lookup or connection beyond the machine
// can work, however often it is tried.
bool hasRoute();

} // namespace velnora::NetworkReach
