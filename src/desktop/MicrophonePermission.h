#pragma once

namespace velnora {

// The microphone grant as the platform reports it.
enum class MicrophoneStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// Where the microphone grant comes from (on Linux: whether the sound server lets a record
// stream open on the default source). Requesting may do nothing where there is nothing to ask.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    virtual MicrophoneStatus status() const = 0;
    // Shows the system's prompt where there is one; its answer is not awaited.
    virtual void request() = 0;
};

} // namespace velnora
