/*
 * Forwards toggle, begin, finish, cancel, settings and panel to the running service as session-bus
 * method calls. The command name, which is the first argument, picks the method.
 */
#include "cli/CommandLine.h"
#include "core/shell/DictationBus.h"

namespace velnora::cli {

int busCommand(const QStringList& arguments, Io& io)
{
    static const QHash<QString, QString> methods = {
        {QStringLiteral("toggle"), QStringLiteral("Toggle")},
        {QStringLiteral("begin"), QStringLiteral("Begin")},
        {QStringLiteral("finish"), QStringLiteral("Finish")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("settings"), QStringLiteral("ShowSettings")},
        {QStringLiteral("panel"), QStringLiteral("ShowPanel")},
    };
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    if (!parser.positionalArguments().isEmpty())
        return fail(io, QStringLiteral("%1 takes no arguments.").arg(arguments.first()));
    // A command name missing from the table maps to an empty method name, because `QHash::value`
    // returns an empty string for it.
    if (const auto failure = callDictationBus(methods.value(arguments.first())))
        return fail(io, *failure);
    return 0;
}

} // namespace velnora::cli
