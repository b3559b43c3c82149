/*
 * Records from the stored microphone choice into a FLAC file. It checks the target folder first,
 * starts `AudioRecorder`, and waits for Enter, the `--seconds` limit or end of input through
 * `runUntilStopped`. It then puts the recorder's temporary take at the target and reads the file
 * back to report its length and format.
 */
#include "cli/CommandLine.h"
#include "common/FlacReader.h"
#include "common/SafeFile.h"
#include "core/audio/AudioRecorder.h"
#include "core/audio/MicrophoneChoice.h"

#include <QFile>
#include <QFileInfo>

namespace velnora::cli {

int record(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"), QString(), QStringLiteral("n"));
    parser.addOption(seconds);
    if (!parse(parser, arguments, io))
        return 1;
    const QStringList files = parser.positionalArguments();
    // Exactly one positional argument, the output path, is accepted.
    if (files.size() != 1)
        return fail(io, QStringLiteral("record needs one FILE.flac to write."));
    double limit = 0;
    if (!secondsOption(parser, io, limit))
        return 1;
    // Checked first: a take recorded for nothing is lost speech.
    const QFileInfo folder(QFileInfo(files.first()).absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return fail(io, QStringLiteral("Cannot write to %1.").arg(folder.filePath()));

    AudioRecorder recorder;
    recorder.setInputDevice(MicrophoneChoice::stored());
    if (const auto failure = recorder.start())
        return fail(io, QStringLiteral("Could not start recording: ") + failure->description);
    // A notice from the recorder goes to standard error; recording carries on.
    if (const auto notice = recorder.takeInputNotice())
        io.err << *notice << Qt::endl;
    const AudioFormat format = recorder.input().format;
    io.out << "Recording from " << recorder.input().name << " (" << format.sampleRate << " Hz, " << format.channels
           << (format.channels == 1 ? " channel" : " channels") << ", float)"
           << (limit > 0 ? QStringLiteral(" for %1 s").arg(limit) : QString()) << "; press Enter to stop." << Qt::endl;

    QEventLoop loop;
    runUntilStopped(loop, limit);

    // `stop` yields either a `RecorderFailure` or the path of the temporary take.
    auto result = recorder.stop();
    if (auto* failure = std::get_if<RecorderFailure>(&result))
        return fail(io, failure->description);
    const QString take = std::get<QString>(result);
    const QString target = files.first();
    // Renamed where it can be, else copied whole; either way a file at the target is replaced
    // only once the take is safely in its place.
    std::optional<QString> failure = SafeFile::moveIntoPlace(take, target);
    // When the move fails, the take is read whole and written with `SafeFile::write`. A take that
    // cannot be opened reports its own error string instead.
    if (failure) {
        QFile recorded(take);
        failure = recorded.open(QIODevice::ReadOnly) ? SafeFile::write(target, recorded.readAll()) : recorded.errorString();
    }
    // The temporary take is removed on every path; after a successful rename there is nothing left
    // at that path, so this does nothing.
    QFile::remove(take);
    if (failure)
        return fail(io, QStringLiteral("Could not write %1: %2").arg(target, *failure));
    // The written file is parsed again, so a bad file is reported as a failure, not as a success.
    const auto contents = readFlac(target);
    if (!contents)
        return fail(io, QStringLiteral("%1 is not a valid FLAC file.").arg(target));
    // The duration is samples divided by rate: for example, 240000 samples at 48000 Hz print "5.00
    // s".
    io.out << "Wrote " << target << ": " << QString::number(double(contents->totalSamples) / contents->sampleRate, 'f', 2)
           << " s, " << contents->sampleRate << " Hz, " << contents->channels << " channel, " << contents->bitsPerSample
           << "-bit FLAC" << Qt::endl;
    return 0;
}

} // namespace velnora::cli
