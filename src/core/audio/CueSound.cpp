/*
 * Maps each cue sound to the text stored in the preferences and played by name, and to the label
 * shown to the user, and parses stored text back. The play functions hand that text to a
 * SoundPlayer (the shared one unless another is given) and skip none.
 */
#include "core/audio/CueSound.h"

#include "core/audio/SoundPlayer.h"
#include "core/audio/sounds/CueSynth.h"

namespace velnora {

QString CueSounds::storedText(CueSound sound)
{
    switch (sound) {
    case CueSound::none: return QStringLiteral("none");
    case CueSound::pop: return QStringLiteral("Pop");
    case CueSound::bottle: return QStringLiteral("Bottle");
    case CueSound::tink: return QStringLiteral("Tink");
    case CueSound::morse: return QStringLiteral("Morse");
    case CueSound::ping: return QStringLiteral("Ping");
    case CueSound::submarine: return QStringLiteral("Submarine");
    case CueSound::frog: return QStringLiteral("Frog");
    case CueSound::blow: return QStringLiteral("Blow");
    }
    // Reached only for a value outside the enumerators. Valid cues never give empty text, so the
    // empty text returned here matches no sound when parsed back.
    return {};
}

QString CueSounds::label(CueSound sound)
{
    return sound == CueSound::none ? QStringLiteral("Off") : storedText(sound);
}

std::optional<CueSound> CueSounds::fromStoredText(const QString& text)
{
    for (CueSound sound : all) {
        if (storedText(sound) == text)
            return sound;
    }
    return std::nullopt;
}

void play(CueSound sound, SoundPlayer& player)
{
    // none is never passed to the player, so no sound of that name is requested.
    if (sound != CueSound::none)
        player.play(CueSounds::storedText(sound));
}

void play(CueSound sound)
{
    play(sound, SoundPlayer::shared());
}

void playAlert(SoundPlayer& player)
{
    player.play(sounds::alertName);
}

void playAlert()
{
    playAlert(SoundPlayer::shared());
}

} // namespace velnora
