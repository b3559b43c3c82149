#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Velnora's own cue sounds, made here from a few oscillators and envelopes, so they ship
// without any recorded files.
namespace velnora::sounds {

constexpr unsigned sampleRate = 44100;

// The names of the cues and of the alert, as played by name.
QStringList names();
inline const QString alertName = QStringLiteral("alert");

// Mono float samples at sampleRate; null for a name that is no sound. Made once, then shared.
std::shared_ptr<const std::vector<float>> sound(const QString& name);

} // namespace velnora::sounds
