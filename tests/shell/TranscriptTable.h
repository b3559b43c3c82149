#pragma once

#include <QList>
#include <QString>

namespace velnora::test {

// The transcripts every desktop's end-to-end test dictates, one of each kind of text a user speaks.
struct TranscriptCell {
    const char* name;
    // As the speech service writes it in its JSON answer.
    QString answered;
    // What the editor must hold afterwards: the transcript with its line break typed as a space,
    // and the space every take ends with.
    QString typed;
};

inline const QList<TranscriptCell>& transcriptTable()
{
    static const QList<TranscriptCell> cells{
        {"ASCII", QStringLiteral("hello from velnora"), QStringLiteral("hello from velnora ")},
        {"accented Latin", QStringLiteral("café crème brûlée"), QStringLiteral("café crème brûlée ")},
        {"Persian with ZWNJ", QStringLiteral("می\u200Cخواهم بنویسم"), QStringLiteral("می\u200Cخواهم بنویسم ")},
        {"Cyrillic", QStringLiteral("привет мир"), QStringLiteral("привет мир ")},
        {"CJK", QStringLiteral("你好世界"), QStringLiteral("你好世界 ")},
        {"emoji", QStringLiteral("👍 🎉"), QStringLiteral("👍 🎉 ")},
        {"line break", QStringLiteral("first line\\nsecond line"), QStringLiteral("first line second line ")},
    };
    return cells;
}

} // namespace velnora::test
