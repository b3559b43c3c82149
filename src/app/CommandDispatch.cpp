/*
 * Picks what the velnora executable does from its command line: with no command it runs the
 * dictation service, and otherwise it prints help or the version, or hands the rest of the
 * arguments to one of the cli commands. dispatch first strips every --verbose so the option can
 * appear anywhere, then compares arguments[1] against a fixed table of command names. Six of the
 * names share cli::busCommand, which gets its own name as the first argument.
 */
#include "app/CommandDispatch.h"

#include "app/DictationService.h"
#include "common/Log.h"

#include <array>
#include <utility>

namespace velnora {
namespace {

using Command = int (*)(const QStringList&, cli::Io&);

// The table is searched in order, and a name matches only in full. The size, 19, must equal the
// number of entries, or the code does not compile.
constexpr std::array<std::pair<const char*, Command>, 19> commands = {{
    {"rewrite", cli::rewrite},
    {"transcribe", cli::transcribe},
    {"key", cli::key},
    {"models", cli::models},
    {"model", cli::model},
    {"languages", cli::languages},
    {"terms", cli::terms},
    {"record", cli::record},
    {"sound", cli::sound},
    {"take", cli::take},
    {"toggle", cli::busCommand},
    {"begin", cli::busCommand},
    {"finish", cli::busCommand},
    {"cancel", cli::busCommand},
    {"settings", cli::busCommand},
    {"panel", cli::busCommand},
    {"status", cli::status},
    {"config", cli::config},
    {"last", cli::last},
}};

// The help text printed for --help, -h or help.
const char* const usage = R"(Usage: velnora [COMMAND] [OPTIONS]

Push-to-talk dictation for the Linux desktop. Without a command, velnora runs the
dictation service: hold the shortcut (fn, played by Right Ctrl on X11) and speak.

Commands:
  toggle | begin | finish | cancel
                 Drive a take of the running service over the session bus
                 (for desktop shortcuts, and where the shortcut cannot be grabbed).
  settings | panel
                 Open the running service's settings window or its tray panel
                 (where no tray shows Velnora's icon).
  status         Whether the service runs, its shortcut (or why it is off),
                 provider, language and current take.
  config list | get KEY | set KEY VALUE
                 Read or change a preference; while the service runs the
                 change goes through it and takes effect at once.
  last [--type]  Print the last transcript the running service typed (kept in
                 memory only), or type it again at the cursor.
  rewrite [--language CODE] [--follow-spoken] [--digits latin|arabic]
          [--no-terms] [--no-numbers] [TEXT...]
                 Rewrite TEXT (or standard input) as a take would: term rules,
                 then spoken numbers.
  transcribe FILE [--provider google|local|openAI|gemini] [--language CODE]
          [--model ID] [--follow-spoken] [--raw]
                 Transcribe an audio file (WAV, FLAC, Ogg/Opus, MP3, ...) with
                 the stored settings and rewrite it as a take would (unless --raw).
  key set|remove|test PROVIDER
                 Save (from standard input), remove or check an API key.
  models PROVIDER
                 The provider's usable models, refreshed first when stale.
  model list | download VARIANT | import VARIANT FOLDER | remove VARIANT
                 The on-device Whisper models (turbo, accurate): list them,
                 download one from the model hub (Ctrl+C pauses, running it again
                 resumes), install a checkpoint folder already on disk, or remove one.
  languages      List the catalogue: code, name, flag, built-in pack.
  terms export --language CODE FILE
  terms import --language CODE FILE
                 Save or merge a language's term rules as JSON.
  record [--seconds N] FILE.flac
                 Record the default microphone as a take would (until N seconds
                 pass or Enter is pressed) and show the source and the result.
  take [--seconds N]
                 One take without a keyboard: record (until Enter, N seconds or
                 the provider's cap), transcribe, rewrite and print the text.
  sound play NAME
                 Play a cue: Pop, Bottle, Tink, Morse, Ping, Submarine, Frog,
                 Blow, or alert.

Options:
  --verbose      Also write dictated text to the log (otherwise only its
                 length and language are logged; nothing dictated is kept).

Diagnostics go to the journal (journalctl -t com.kestu.velnora) when journald
runs, else to standard error.
  --help         Show this text.
  --version      Show the version.
)";

} // namespace

int dispatch(const QStringList& given, cli::Io& io)
{
    QStringList arguments = given;
    // Every --verbose is removed before the command is looked up, so "velnora --verbose" still
    // runs the service and the command never sees the option.
    if (arguments.removeAll(QStringLiteral("--verbose")) > 0)
        log::setVerbose(true);
    // value(1) gives an empty string when there is no argument after the program name, so the bare
    // command runs the service.
    const QString name = arguments.value(1);
    if (name.isEmpty())
        return runDictationService(io.err);
    if (name == u"--help" || name == u"-h" || name == u"help") {
        io.out << usage;
        io.out.flush();
        return 0;
    }
    if (name == u"--version") {
        io.out << "velnora " << VELNORA_VERSION << Qt::endl;
        return 0;
    }
    for (const auto& [commandName, command] : commands) {
        if (name == QLatin1String(commandName))
            return command(arguments.mid(1), io);
    }
    // An unknown name is reported through cli::fail, which sets the exit status.
    return cli::fail(io, QStringLiteral("unknown command \"%1\"; see velnora --help.").arg(name));
}

} // namespace velnora
