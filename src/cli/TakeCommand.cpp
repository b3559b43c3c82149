/*
 * Records one dictation take from the command line and prints its transcript to standard output. A
 * LiveDictation is built over a keyboard and a text sink that refuse every request, and its
 * controller is driven directly. The controller's practiceSink stores the transcript and quits the
 * outer loop, while messages on lastErrorChanged are printed and end the wait once the controller
 * is idle. The steps run in order: begin recording, run a nested loop until recording stops,
 * finish recording, then wait for a transcript or an error. The exit code is 0 only when a
 * transcript arrived.
 */
#include "cli/CommandLine.h"
#include "providers/ProviderSettings.h"
#include "core/controller/LiveDictation.h"
#include "desktop/KeyboardBackend.h"
#include "desktop/TextSink.h"

namespace velnora::cli {
namespace {

// A take started from the command line has no shortcut and types nothing.
class NoKeyboard final : public KeyboardBackend {
public:
    // Every query answers false or zero, so the controller sees no permission, no tap and no held
    // key; fnRoleKey still has to name a key, and it names fn.
    bool isTrusted() const override { return false; }
    bool createTap(Handler) override { return false; }
    bool isEnabled() const override { return false; }
    void enable() override { }
    void watch(const Shortcut&) override { }
    bool isKeyDown(qint64) const override { return false; }
    quint64 currentFlags() const override { return 0; }
    FnRoleKey fnRoleKey() const override { return FnRoleKeys::fn; }
};

class NoTyping final : public TextSink {
public:
    bool isTrusted() const override { return false; }
    // post refuses every text, so nothing is typed into another window.
    bool post(QStringView) override { return false; }
};

} // namespace

int take(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("seconds"), QString(), QStringLiteral("n")));
    if (!parse(parser, arguments, io))
        return 1;
    double seconds = 0;
    if (!secondsOption(parser, io, seconds))
        return 1;

    NoKeyboard keyboard;
    NoTyping typing;
    LiveDictation dictation(keyboard, typing);
    AppController& controller = dictation.controller();
    using Status = AppController::Status;

    QEventLoop loop;
    std::optional<QString> text;
    // Calling quit on a loop that is not running yet does not stop a later exec, which is why text
    // is checked again before loop.exec below.
    controller.practiceSink = [&](const QString& transcript) {
        text = transcript;
        loop.quit();
    };
    // A message while the take goes on is a notice (the recording cap); once idle it ends the take.
    QObject::connect(&controller, &AppController::lastErrorChanged, &loop, [&] {
        if (!controller.lastError())
            return;
        io.err << withCommand(*controller.lastError(), ProviderSettings::shared().provider()) << Qt::endl;
        if (controller.status() == Status::idle)
            loop.quit();
    });

    // The error handler is connected first, so a failure reported synchronously by beginRecording
    // is still printed before returning 1.
    controller.beginRecording();
    if (controller.status() != Status::recording)
        return 1;
    io.err << "Listening; press Enter to stop." << Qt::endl;
    {
        QEventLoop recording;
        // This loop also ends when the controller leaves the recording state by itself, not only
        // when runUntilStopped returns; its connection ends with the scope.
        QObject::connect(&controller, &AppController::statusChanged, &recording, [&] {
            if (controller.status() != Status::recording)
                recording.quit();
        });
        runUntilStopped(recording, seconds);
    }
    // The transcript or an error may already arrive during this call; then text is set or the
    // status is idle, and the outer loop is never entered.
    controller.finishRecording();
    if (!text && controller.status() != Status::idle)
        loop.exec();
    // Reached with no text when an error ended the take, and the error has already been printed.
    if (!text)
        return 1;
    io.out << *text << Qt::endl;
    return 0;
}

} // namespace velnora::cli
