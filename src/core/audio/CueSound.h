#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velnora {

class SoundPlayer;

// The sounds a user can choose to mark a take, in the order of the choice list.
enum class CueSound { none, pop, bottle, tink, morse, ping, submarine, frog, blow };

namespace CueSounds {

constexpr std::array<CueSound, 9> all = {CueSound::none,  CueSound::pop,       CueSound::bottle,
                                         CueSound::tink,  CueSound::morse,     CueSound::ping,
                                         CueSound::submarine, CueSound::frog,  CueSound::blow};

// "none", "Pop", …: what is stored, and the name of the sound played.
QString storedText(CueSound sound);
// "Off", "Pop", …
QString label(CueSound sound);
// Exact, case-sensitive; anything else is no choice at all.
std::optional<CueSound> fromStoredText(const QString& text);

} // namespace CueSounds

// Starts the sound and returns at once; none plays nothing.
void play(CueSound sound, SoundPlayer& player);
void play(CueSound sound);

// The controller's error beep.
void playAlert(SoundPlayer& player);
void playAlert();

} // namespace velnora
