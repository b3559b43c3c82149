/*
 * Plays one named cue with `sound play NAME`, checks the name against `sounds::names()`, then
 * waits at most five seconds for the player to finish.
 */
#include "cli/CommandLine.h"
#include "core/audio/SoundPlayer.h"
#include "core/audio/sounds/CueSynth.h"

#include <chrono>

namespace velnora::cli {

int sound(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    const QStringList words = parser.positionalArguments();
    const QStringList names = sounds::names();
    // Both usage errors list every valid name, so a wrong name shows the choices.
    if (words.size() != 2 || words.first() != u"play")
        return fail(io, QStringLiteral("usage: velnora sound play NAME (one of %1).").arg(names.join(QStringLiteral(", "))));
    if (!names.contains(words.at(1)))
        return fail(io, QStringLiteral("unknown sound \"%1\"; one of %2.").arg(words.at(1), names.join(QStringLiteral(", "))));
    SoundPlayer& player = SoundPlayer::shared();
    player.play(words.at(1));
    // The process must outlive the sound.
    player.waitUntilIdle(std::chrono::seconds(5));
    return 0;
}

} // namespace velnora::cli
