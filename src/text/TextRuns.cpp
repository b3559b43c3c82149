#include "text/TextRuns.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace velnora::TextRuns {
namespace {
constexpr char16_t zeroWidthNonJoiner = 0x200C;

// A code unit no grapheme rule joins to a neighbour of the same kind: not a mark, format or
// control character, carriage return, surrogate or Hangul jamo or syllable, nor one of the
// halfwidth sound marks that extend the letter before them.
bool standsAlone(char16_t c)
{
    if (c < 0x80)
        return c != u'\r';
    if (QChar::isSurrogate(c) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF))
        return false;
    if (c == 0xFF9E || c == 0xFF9F)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

// A unit of a script whose characters Qt groups by its own syllable rules (Indic scripts, Thai,
// Lao, Tibetan, Myanmar, Khmer); those rules reach across the plain boundaries below.
bool inTailoredScript(char16_t c)
{
    if (c < 0x0900)
        return false;
    return c <= 0x109F || (c >= 0x1780 && c <= 0x17FF) || (c >= 0x19E0 && c <= 0x19FF)
        || (c >= 0x1CD0 && c <= 0x1CFF) || (c >= 0xA830 && c <= 0xA83F) || (c >= 0xA8E0 && c <= 0xA8FF)
        || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F);
}

// Calls visit(start, end) for each user-perceived character in order. Between two units that
// stand alone there is always a boundary, and outside the tailored scripts no rule looks across
// it, so only the stretches between such boundaries go through Qt's full rules (a boundary
// finder costs ~1 µs to set up).
template <typename Visit>
void forEachCharacter(QStringView text, Visit visit)
{
    const auto throughFinder = [&](qsizetype start, qsizetype end) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + start, end - start);
        qsizetype from = 0;
        for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
            visit(start + from, start + to);
            from = to;
        }
    };
    const qsizetype size = text.size();
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return inTailoredScript(c.unicode()); })) {
        if (size > 0)
            throughFinder(0, size);
        return;
    }
    qsizetype start = 0;
    bool previousAlone = size > 0 && standsAlone(text[0].unicode());
    while (start < size) {
        qsizetype end = start + 1;
        for (; end < size; ++end) {
            const bool alone = standsAlone(text[end].unicode());
            const bool certainBoundary = previousAlone && alone;
            previousAlone = alone;
            if (certainBoundary)
                break;
        }
        if (end == start + 1)
            visit(start, end);
        else
            throughFinder(start, end);
        start = end;
    }
}

} // namespace

QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    forEachCharacter(text, [&](qsizetype start, qsizetype end) { result.append(text.mid(start, end - start)); });
    return result;
}

bool isWordCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    const char32_t first = character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
        ? QChar::surrogateToUcs4(character[0], character[1])
        : character[0].unicode();
    if (QChar::isLetterOrNumber(first))
        return true;
    return character.contains(QChar(zeroWidthNonJoiner));
}

std::vector<TextRunView> splitViews(QStringView text)
{
    std::vector<TextRunView> runs;
    if (text.isEmpty())
        return runs;
    runs.reserve(text.size() / 2 + 1);
    qsizetype runStart = 0;
    bool runIsWord = false;
    forEachCharacter(text, [&](qsizetype start, qsizetype end) {
        const bool word = isWordCharacter(text.mid(start, end - start));
        if (start > runStart && word != runIsWord) {
            runs.push_back({runIsWord ? TextRun::Kind::word : TextRun::Kind::gap, text.mid(runStart, start - runStart)});
            runStart = start;
        }
        runIsWord = word;
    });
    runs.push_back({runIsWord ? TextRun::Kind::word : TextRun::Kind::gap, text.mid(runStart)});
    return runs;
}

QList<TextRun> split(const QString& text)
{
    QList<TextRun> runs;
    for (const TextRunView& view : splitViews(text))
        runs.append({view.kind, view.text.toString()});
    return runs;
}

QString joinerFreeKey(QStringView text)
{
    return text.contains(QChar(zeroWidthNonJoiner)) ? stripJoiners(text.toString()) : lookupKey(text);
}

QString stripJoiners(const QString& text)
{
    if (!text.contains(QChar(zeroWidthNonJoiner)))
        return text;
    QString stripped = text;
    stripped.remove(QChar(zeroWidthNonJoiner));
    return stripped;
}

bool isPlainSpace(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

} // namespace velnora::TextRuns
