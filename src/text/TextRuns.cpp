#include "text/TextRuns.h"

#include <QTextBoundaryFinder>

namespace velnora::TextRuns {
namespace {
constexpr char16_t zeroWidthNonJoiner = 0x200C;
}

QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.append(text.mid(start, end - start));
        start = end;
    }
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

QList<TextRunView> splitViews(QStringView text)
{
    QList<TextRunView> runs;
    if (text.isEmpty())
        return runs;
    runs.reserve(text.size() / 4 + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype runStart = 0;
    qsizetype start = 0;
    bool runIsWord = false;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const bool word = isWordCharacter(text.mid(start, end - start));
        if (start > runStart && word != runIsWord) {
            runs.append({runIsWord ? TextRun::Kind::word : TextRun::Kind::gap, text.mid(runStart, start - runStart)});
            runStart = start;
        }
        runIsWord = word;
        start = end;
    }
    if (start > runStart)
        runs.append({runIsWord ? TextRun::Kind::word : TextRun::Kind::gap, text.mid(runStart, start - runStart)});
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
