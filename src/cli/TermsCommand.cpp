/*
 * Implements "terms export|import --language CODE FILE": terms checks the two positional words and
 * the language option, then hands the code and file path to exportTerms or importTerms. These move
 * one language's term data between a file and the shared TermStore. Each path returns 0 on
 * success, or fail's result after a message.
 */
#include "cli/CommandLine.h"
#include "common/Preferences.h"
#include "common/SafeFile.h"
#include "text/Languages.h"
#include "text/TermStore.h"

#include <QFile>

namespace velnora::cli {
namespace {

int exportTerms(const QString& language, const QString& path, Io& io)
{
    // A set result from SafeFile::write is the reason the write failed, and it is quoted to the
    // user with the path.
    if (const auto failure = SafeFile::write(path, TermStore::shared().exportData(language)))
        return fail(io, QStringLiteral("Could not write %1: %2").arg(path, *failure));
    return 0;
}

int importTerms(const QString& language, const QString& path, Io& io)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(io, QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    // The result holds either an ImportError or the number of terms imported.
    const auto result = TermStore::shared().importData(file.readAll(), language);
    if (const auto* error = std::get_if<TermStore::ImportError>(&result))
        return fail(io, QStringLiteral("Import failed: ") + TermStore::description(*error));
    // The rules are kept only if the settings file took them.
    if (const QString unsaved = PreferenceWrites::shared().lastWriteError(); !unsaved.isEmpty())
        return fail(io, unsaved);
    // Safe to read as int here, because the ImportError case has already returned.
    const int count = std::get<int>(result);
    // A count of 1 reads "Imported 1 term into …", while 0 or 2 read "terms"; the language is
    // shown by its name, not its code.
    io.out << QStringLiteral("Imported %1 %2 into %3.")
                  .arg(count)
                  .arg(count == 1 ? QStringLiteral("term") : QStringLiteral("terms"), Languages::name(language))
           << Qt::endl;
    return 0;
}

} // namespace

int terms(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    const QCommandLineOption language(QStringLiteral("language"), QString(), QStringLiteral("code"));
    parser.addOption(language);
    if (!parse(parser, arguments, io))
        return 1;
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    // value(0) yields an empty string when no word was given, so "terms" alone and "terms export"
    // (one word) both end at the usage line.
    if (positional.size() != 2 || (action != u"export" && action != u"import"))
        return fail(io, QStringLiteral("usage: velnora terms export|import --language CODE FILE"));
    QString code;
    // The language is checked only after the usage is known to be right.
    if (!languageOption(parser, io, code))
        return 1;
    return action == u"export" ? exportTerms(code, positional[1], io) : importTerms(code, positional[1], io);
}

} // namespace velnora::cli
