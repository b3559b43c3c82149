/*
 * Probes microphone access by looking up an input with no preference and opening a record stream
 * on it: a stream that starts means authorized, a server access error means denied, and any other
 * failure means unavailable.
 */
#include "core/audio/Microphone.h"
#include "core/audio/pulse/PulseCapture.h"

namespace velnora {

MicrophoneAccess microphoneAccess()
{
    pulse::Capture capture;
    const AudioFormat format = capture.findInput({}).format;
    if (!(format.sampleRate > 0) || format.channels <= 0)
        return capture.lastError() == PA_ERR_ACCESS ? MicrophoneAccess::denied : MicrophoneAccess::unavailable;
    capture.installTap(4096, [](const float*, std::size_t) {});
    if (!capture.start())
        return MicrophoneAccess::authorized;
    return capture.lastError() == PA_ERR_ACCESS ? MicrophoneAccess::denied : MicrophoneAccess::unavailable;
}

} // namespace velnora
