/*
 * Prints the language catalogue, one tab-separated line per language: code, name, flag and what
 * its language pack supports, and refuses any positional argument.
 */
#include "cli/CommandLine.h"
#include "text/LanguagePacks.h"
#include "text/Languages.h"

namespace velnora::cli {

int languages(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    if (!parser.positionalArguments().isEmpty())
        return fail(io, QStringLiteral("languages takes no arguments."));
    for (const Language& language : Languages::all()) {
        const LanguagePack* pack = LanguagePacks::pack(language.code);
        // "-" means there is no pack, "terms+numbers" a pack with terms, and "numbers" a pack
        // without them.
        const char* packText = !pack ? "-" : pack->hasTerms() ? "terms+numbers" : "numbers";
        io.out << language.code << '\t' << language.name << '\t' << language.flag() << '\t' << packText << '\n';
    }
    io.out.flush();
    return 0;
}

} // namespace velnora::cli
