#pragma once

#include <QString>

#include <chrono>

namespace velnora {

// How a sound plays: its loudness from 0 to 1, and whether the same sound, still playing from
// before, stops first.
struct SoundOptions {
    float volume = 1.0f;
    bool restart = false;
};

// Plays Velnora's own short sounds by name.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Starts the named sound and returns at once. An unknown name, or no sound server,
    // plays nothing and is no failure.
    virtual void play(const QString& name, SoundOptions options = {}) = 0;
    // Waits until every sound started has ended (for a process about to exit).
    virtual void waitUntilIdle(std::chrono::milliseconds timeout) = 0;

    // Plays on the user's sound server.
    static SoundPlayer& shared();
};

} // namespace velnora
