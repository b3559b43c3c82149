/*
 * Rewrites spoken terms into typed ones. Rules whose spoken text holds a space are replaced
 * literally across the whole text, longest first; the rest form a word table keyed without joiners
 * and applied run by run. A word without its own rule may match through a plural suffix or an
 * attached prefix, and a term followed by one space and a suffix word takes the plural; plurals
 * always follow pluralized.
 */
#include "text/TermRewriter.h"

#include "text/TextRuns.h"
#include "text/WordTable.h"

#include <algorithm>

namespace velnora::TermRewriter {
namespace {

using WordMap = WordTable<QString>;

// Counts user-perceived characters, so a suffix or prefix with combining marks is cut as a whole.
qsizetype characterCount(const QString& text) { return TextRuns::characters(text).size(); }

QString withoutLastCharacters(const QString& text, qsizetype count)
{
    const QList<QStringView> characters = TextRuns::characters(text);
    // The views point into text's buffer, so the pointer difference is a code unit offset; 'cats'
    // with count 1 gives 'cat', and a count covering the whole word gives an empty string.
    if (characters.size() <= count)
        return {};
    const QStringView last = characters[characters.size() - count];
    return text.left(last.data() - text.constData());
}

QString withoutFirstCharacters(const QString& text, qsizetype count)
{
    const QList<QStringView> characters = TextRuns::characters(text);
    if (characters.size() <= count)
        return {};
    const QStringView first = characters[count];
    return text.mid(first.data() - text.constData());
}

// The value of the word with one of the plural suffixes removed, pluralised.
std::optional<QString> pluralOf(const QString& word, const WordMap& map, const QList<QString>& suffixes)
{
    // Suffixes are tried in list order; the first whose stem has a rule wins.
    for (const QString& suffix : suffixes) {
        if (!word.endsWith(suffix))
            continue;
        const auto found = map.find(withoutLastCharacters(word, characterCount(suffix)));
        if (found != map.end())
            return pluralized(found->second);
    }
    return std::nullopt;
}

// A word without a rule of its own, given without joiners: its rewrite through a
// plural suffix or an attached prefix, or nothing when it stays as written.
std::optional<QString> translate(const QString& key, const WordMap& map, const QList<QString>& suffixes,
                                 const QList<QString>& prefixes)
{
    if (key.isEmpty())
        return std::nullopt;
    if (const auto plural = pluralOf(key, map, suffixes))
        return plural;
    for (const QString& prefix : prefixes) {
        if (!key.startsWith(prefix))
            continue;
        const qsizetype prefixLength = characterCount(prefix);
        if (characterCount(key) <= prefixLength)
            continue;
        const QString rest = withoutFirstCharacters(key, prefixLength);
        if (const auto found = map.find(rest); found != map.end())
            return prefix + found->second;
        if (const auto plural = pluralOf(rest, map, suffixes))
            return prefix + *plural;
    }
    return std::nullopt;
}

QString rewriteWords(const QString& text, const WordMap& map, const QList<QString>& suffixes,
                     const QList<QString>& prefixes)
{
    const std::vector<TextRunView> runs = TextRuns::splitViews(text);
    QString output;
    output.reserve(text.size());
    for (qsizetype i = 0; i < std::ssize(runs); ++i) {
        const TextRunView& run = runs[i];
        if (run.isGap()) {
            output += run.text;
            continue;
        }
        const QString key = TextRuns::joinerFreeKey(run.text);
        const auto found = map.find(key);
        if (found == map.end()) {
            const auto translated = translate(key, map, suffixes, prefixes);
            // A word with no rewrite is copied as written, joiners included.
            output += translated ? QStringView(*translated) : run.text;
            continue;
        }
        // The plural written apart: the term, exactly one space, a suffix word.
        const bool pluralApart = !suffixes.isEmpty() && i + 2 < std::ssize(runs) && runs[i + 1].text == u" "
            && runs[i + 2].isWord() && suffixes.contains(TextRuns::joinerFreeKey(runs[i + 2].text));
        // The single space and the suffix word are both consumed, so the loop resumes after the
        // suffix.
        if (pluralApart) {
            output += pluralized(found->second);
            i += 2;
        } else {
            output += found->second;
        }
    }
    return output;
}

} // namespace

QString rewriteTerms(const QString& text, const QList<TermReplacement>& rules, const QList<QString>& suffixes,
                     const QList<QString>& prefixes)
{
    struct Phrase {
        const TermReplacement* rule;
        qsizetype length;
    };
    QList<Phrase> phrases;
    WordMap words;
    words.reserve(rules.size());
    for (const TermReplacement& rule : rules) {
        // Only an ASCII space makes a phrase; among word rules a later one with the same
        // joiner-free spoken replaces an earlier one.
        if (rule.spoken.contains(u' '))
            phrases.append({&rule, characterCount(rule.spoken)});
        else
            words.insert_or_assign(TextRuns::stripJoiners(rule.spoken), rule.typed);
    }
    // Longest first by character count, so a phrase inside a longer one cannot break it, and equal
    // lengths keep rule order; replace is case-sensitive and ignores word edges.
    std::stable_sort(phrases.begin(), phrases.end(), [](const Phrase& a, const Phrase& b) { return a.length > b.length; });

    QString result = text;
    for (const Phrase& phrase : phrases)
        result.replace(phrase.rule->spoken, phrase.rule->typed);
    // Typed text produced by phrases then passes through the word rules as well.
    return words.empty() ? result : rewriteWords(result, words, suffixes, prefixes);
}

QString pluralized(const QString& typed)
{
    const QString lower = typed.toLower();
    // 'box' gives 'boxes'; the test uses the lowercase form but the ending is always lowercase, so
    // 'BOX' gives 'BOXes'.
    if (lower.endsWith(u's') || lower.endsWith(u'x') || lower.endsWith(u"ch") || lower.endsWith(u"sh"))
        return typed + QStringLiteral("es");
    // A consonant before y: 'city' gives 'cities', 'day' gives 'days', and a lone 'y' gives 'ys'.
    if (lower.size() >= 2 && lower.endsWith(u'y') && !QStringView(u"aeiou").contains(lower[lower.size() - 2]))
        return typed.chopped(1) + QStringLiteral("ies");
    return typed + u's';
}

} // namespace velnora::TermRewriter
