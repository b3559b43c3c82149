#pragma once

#include <QStringView>

// What Velnora says about the microphone it records from, outside the recorder's failures.
namespace velnora::MicrophoneTexts {

// Shown once in the capsule and the log when the chosen microphone is absent at a take.
inline constexpr QStringView fallbackNotice =
    u"Your chosen microphone is not connected, so this take records from the system default.";
// Beside the level meter, once the condition has held for a while.
inline constexpr QStringView mutedHint = u"This microphone is muted";
inline constexpr QStringView silentHint = u"No sound from this microphone";
// The microphone menu's first entry, with the default source's description, or noneFound.
inline constexpr QStringView systemDefault = u"System default (%1)";
inline constexpr QStringView noneFound = u"none found";
// A chosen microphone the server does not have now, by the description last seen (or its name).
inline constexpr QStringView notConnected = u"%1 (not connected)";

} // namespace velnora::MicrophoneTexts
