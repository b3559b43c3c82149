#pragma once

#include "core/audio/SoundPlayer.h"

#include <QStringList>

namespace velnora::test {

// Plays nothing; remembers the names it was asked to play.
class FakeSoundPlayer final : public SoundPlayer {
public:
    QStringList played;
    void play(const QString& name) override { played << name; }
    void waitUntilIdle(std::chrono::milliseconds) override { }
};

} // namespace velnora::test
