/*
 * Runs the term store's rewriting of terms and numbers over text given as arguments or on standard
 * input, and prints the result. The language comes from `--language`, else the `inputLanguage`
 * preference, else en-US. `--follow-spoken` then lets `SpokenLanguage::detect` pick a language
 * from the text, starting from that code. The switches start from the store's saved ones, and each
 * option overrides one of them.
 */
#include "cli/CommandLine.h"
#include "common/Preferences.h"
#include "text/SpokenLanguage.h"
#include "text/TermStore.h"

namespace velnora::cli {

int rewrite(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    const QCommandLineOption language(QStringLiteral("language"), QString(), QStringLiteral("code"));
    const QCommandLineOption followSpoken(QStringLiteral("follow-spoken"));
    const QCommandLineOption digits(QStringLiteral("digits"), QString(), QStringLiteral("style"));
    const QCommandLineOption noTerms(QStringLiteral("no-terms"));
    const QCommandLineOption noNumbers(QStringLiteral("no-numbers"));
    parser.addOptions({language, followSpoken, digits, noTerms, noNumbers});
    if (!parse(parser, arguments, io))
        return 1;

    QString code = Preferences().stringValue(QStringLiteral("inputLanguage")).value_or(QStringLiteral("en-US"));
    if (parser.isSet(language) && !languageOption(parser, io, code))
        return 1;

    const TermStore& store = TermStore::shared();
    RewriteSwitches switches = store.switches();
    // An unknown `--digits` value stops the command before any text is read.
    if (parser.isSet(digits)) {
        const auto style = DigitStyles::fromRaw(parser.value(digits));
        if (!style)
            return fail(io, QStringLiteral("--digits must be latin or arabic."));
        switches.digitStyle = *style;
    }
    if (parser.isSet(noTerms))
        switches.terms = false;
    if (parser.isSet(noNumbers))
        switches.numbers = false;

    const QStringList words = parser.positionalArguments();
    // Positional words are joined with single spaces; with no words, all of standard input is
    // read.
    QString text = words.isEmpty() ? QString::fromUtf8(io.readInput()) : words.join(u' ');
    // Text read from a pipe ends with the line break that closed it.
    if (words.isEmpty() && text.endsWith(u'\n'))
        text.chop(1);
    if (parser.isSet(followSpoken))
        code = SpokenLanguage::detect(text, code);
    io.out << store.apply(text, code, switches) << Qt::endl;
    return 0;
}

} // namespace velnora::cli
