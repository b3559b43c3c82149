#include "cli/CommandLine.h"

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
