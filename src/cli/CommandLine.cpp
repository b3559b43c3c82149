/*
 * Shared helpers for the subcommands: reporting a failure, parsing options, checking `--seconds`,
 * `--language` and provider names, running an event loop until a deadline or Enter, and extending
 * window-oriented messages with a matching command. Each checker reports its own error through
 * `fail` and returns false, so a caller only has to return 1.
 */
#include "cli/CommandLine.h"

#include "common/Clock.h"
#include "providers/ProviderSettings.h"
#include "text/Languages.h"

#include <QSocketNotifier>

#include <cmath>
#include <unistd.h>

namespace velnora::cli {

int fail(Io& io, const QString& message)
{
    io.err << "velnora: " << message << Qt::endl;
    return 1;
}

bool parse(QCommandLineParser& parser, const QStringList& arguments, Io& io)
{
    // Single-dash words are read as long options, so `-seconds 5` means the same as `--seconds 5`.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments)) {
        fail(io, parser.errorText());
        return false;
    }
    return true;
}

bool secondsOption(const QCommandLineParser& parser, Io& io, double& seconds)
{
    bool valid = true;
    if (!parser.isSet(QStringLiteral("seconds"))) {
        seconds = 0;
        return true;
    }
    seconds = parser.value(QStringLiteral("seconds")).toDouble(&valid);
    if (valid && std::isfinite(seconds) && seconds > 0)
        return true;
    fail(io, QStringLiteral("--seconds needs a positive number."));
    return false;
}

void runUntilStopped(QEventLoop& loop, double seconds)
{
    std::unique_ptr<Timer> timer;
    if (seconds > 0) {
        timer = Clock::system().createTimer();
        // The limit is truncated to whole milliseconds: 1.5 gives 1500 ms, and 0.0004 gives 0 ms,
        // which quits almost at once.
        timer->start(std::chrono::milliseconds(qint64(seconds * 1000)), [&loop] { loop.quit(); });
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char byte = 0;
        const auto count = ::read(STDIN_FILENO, &byte, 1);
        // Each activation consumes one byte, and any byte but a newline is ignored. At end of
        // input or on a read error, a time limit keeps the loop running: the notifier is disabled
        // so a closed stdin stops firing, and the timer ends the loop. Without a limit the loop
        // quits instead.
        if (count > 0 && byte == '\n')
            loop.quit();
        else if (count <= 0 && seconds > 0)
            input.setEnabled(false);
        else if (count <= 0)
            loop.quit();
    });
    loop.exec();
}

bool languageOption(const QCommandLineParser& parser, Io& io, QString& language)
{
    language = parser.value(QStringLiteral("language")).trimmed();
    if (language.isEmpty()) {
        fail(io, QStringLiteral("--language needs a language code, such as fa-IR (see velnora languages)."));
        return false;
    }
    // The match ignores case, and the catalogue's own spelling is handed back: "fa-ir" becomes
    // "fa-IR".
    for (const Language& known : Languages::all())
        if (known.code.compare(language, Qt::CaseInsensitive) == 0) {
            language = known.code;
            return true;
        }
    fail(io, QStringLiteral("unknown language code \"%1\"; velnora languages lists them.").arg(language));
    return false;
}

bool providerArgument(const QString& text, Io& io, SpeechProvider& provider)
{
    for (const SpeechProvider known : SpeechProviders::all())
        if (SpeechProviders::raw(known).compare(text, Qt::CaseInsensitive) == 0) {
            provider = known;
            return true;
        }
    fail(io, QStringLiteral("the provider must be google, local, openAI or gemini."));
    return false;
}

QString withCommand(const QString& message, SpeechProvider provider)
{
    const QString raw = SpeechProviders::raw(provider);
    // Each pair maps a phrase found in window messages to the command that does the same job. The
    // download entry names the local model chosen in `ProviderSettings`, not the provider.
    const std::pair<QString, QString> commands[] = {
        {QStringLiteral("Add one in Settings → Providers."), QStringLiteral("velnora key set ") + raw},
        {QStringLiteral("Check it in Settings → Providers."), QStringLiteral("velnora key test ") + raw},
        {QStringLiteral("Open Settings → Providers and download it."),
         QStringLiteral("velnora model download ") + LocalModelVariants::raw(ProviderSettings::shared().localModel())},
        {QStringLiteral("Pick another model in Settings → Providers."), QStringLiteral("velnora models ") + raw},
    };
    // Only the first phrase found is used. For example, "… Add one in Settings → Providers." gains
    // " Or run: velnora key set <raw>." A message with none of the phrases comes back unchanged.
    for (const auto& [window, command] : commands)
        if (message.contains(window))
            return message + QStringLiteral(" Or run: %1.").arg(command);
    return message;
}

} // namespace velnora::cli
