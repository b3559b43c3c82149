#pragma once

namespace velnora {

// Whether the sound server lets this process record. There is no grant to ask for:
// the server either accepts a record stream on the default source or refuses it.
enum class MicrophoneAccess {
    authorized,
    denied,
    // No server answers, or it has no default source: nothing to be granted or refused.
    unavailable,
};

// Asks the server by opening (and closing at once) a record stream; blocks for that long.
MicrophoneAccess microphoneAccess();

} // namespace velnora
