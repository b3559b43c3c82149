/*
 * Holds the user's start and stop cue sounds. The constructor reads both from the preferences
 * once, each setter writes the preference and notifies only on a real change, and the play methods
 * sound the current cue on the player given at construction. The text setters let the settings
 * pane set a cue by its stored text.
 */
#include "core/audio/FeedbackSettings.h"

#include "common/Preferences.h"
#include "core/audio/SoundPlayer.h"

namespace velnora {
namespace {

CueSound read(const Preferences& preferences, const QString& key, CueSound fallback)
{
    const auto text = preferences.stringValue(key);
    // A missing key and a text that names no cue both give the fallback; e.g. a stored "Beep"
    // leaves the start cue at Pop.
    return text ? CueSounds::fromStoredText(*text).value_or(fallback) : fallback;
}

} // namespace

FeedbackSettings::FeedbackSettings(SoundPlayer& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
    const Preferences preferences;
    m_startSound = read(preferences, startKey, CueSound::pop);
    m_stopSound = read(preferences, stopKey, CueSound::bottle);
}

FeedbackSettings& FeedbackSettings::shared()
{
    static FeedbackSettings settings(SoundPlayer::shared());
    return settings;
}

void FeedbackSettings::setStartSound(CueSound sound)
{
    // The preference is written even when the cue is unchanged. std::exchange stores the new cue
    // and returns the old one for the comparison.
    Preferences().setValue(startKey, CueSounds::storedText(sound));
    if (std::exchange(m_startSound, sound) != sound)
        Q_EMIT startSoundChanged();
}

void FeedbackSettings::setStopSound(CueSound sound)
{
    Preferences().setValue(stopKey, CueSounds::storedText(sound));
    if (std::exchange(m_stopSound, sound) != sound)
        Q_EMIT stopSoundChanged();
}

void FeedbackSettings::playStart() const
{
    play(m_startSound, m_player);
}

void FeedbackSettings::playStop() const
{
    play(m_stopSound, m_player);
}

void FeedbackSettings::setStartSoundText(const QString& text)
{
    if (const auto sound = CueSounds::fromStoredText(text))
        setStartSound(*sound);
}

void FeedbackSettings::setStopSoundText(const QString& text)
{
    if (const auto sound = CueSounds::fromStoredText(text))
        setStopSound(*sound);
}

} // namespace velnora
