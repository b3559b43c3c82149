#include "cli/CommandLine.h"

#include "common/Clock.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace velnora::cli {

int fail(Io& io, const QString& message)
{
    io.err << "velnora: " << message << Qt::endl;
    return 1;
}

bool parse(QCommandLineParser& parser, const QStringList& arguments, Io& io)
{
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
    seconds = parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toDouble(&valid) : 0;
    if (valid && seconds >= 0)
        return true;
    fail(io, QStringLiteral("--seconds needs a positive number."));
    return false;
}

void runUntilStopped(QEventLoop& loop, double seconds)
{
    std::unique_ptr<Timer> timer;
    if (seconds > 0) {
        timer = Clock::system().createTimer();
        timer->start(std::chrono::milliseconds(qint64(seconds * 1000)), [&loop] { loop.quit(); });
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char byte = 0;
        const auto count = ::read(STDIN_FILENO, &byte, 1);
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
    return true;
}

} // namespace velnora::cli
