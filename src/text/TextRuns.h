#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace velnora {

// A maximal stretch of word characters, or of everything else.
struct TextRun {
    enum class Kind { word, gap };
    Kind kind;
    QString text;

    bool isWord() const { return kind == Kind::word; }
    bool isGap() const { return kind == Kind::gap; }
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A run as a view into the split text: what the rewriters walk, without copying every run.
struct TextRunView {
    TextRun::Kind kind;
    QStringView text;

    bool isWord() const { return kind == TextRun::Kind::word; }
    bool isGap() const { return kind == TextRun::Kind::gap; }
};

namespace TextRuns {

// Alternating word and gap runs over user-perceived characters; concatenated they give the input back.
QList<TextRun> split(const QString& text);
// A letter or number, or a character holding a zero-width non-joiner.
bool isWordCharacter(QStringView character);
QString stripJoiners(const QString& text);
// Not empty, and nothing but U+0020.
bool isPlainSpace(QStringView text);

std::vector<TextRunView> splitViews(QStringView text);

// A QString sharing the view's characters, for lookups; valid while they live.
inline QString lookupKey(QStringView text) { return QString::fromRawData(text.data(), text.size()); }
// stripJoiners without a copy when there is nothing to strip.
QString joinerFreeKey(QStringView text);

// The user-perceived characters (grapheme clusters) of a text.
QList<QStringView> characters(QStringView text);

} // namespace TextRuns

} // namespace velnora
