#pragma once

#include "core/audio/SoundPlayer.h"

#include <QStringList>

namespace velnora::test {

// Plays nothing; remembers the names it was asked to play.
class FakeSoundPlayer final : public SoundPlayer {
public:
    QStringList played;
    QList<SoundOptions> options;
    void play(const QString& name, SoundOptions how = {}) override
    {
        played << name;
        options << how;
    }
    void waitUntilIdle(std::chrono::milliseconds) override { }
};

} // namespace velnora::test
