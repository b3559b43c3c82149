#include "TextPrinters.h"
#include "text/TextRuns.h"

#include <gtest/gtest.h>

using namespace velnora;

namespace {

// Runs written as "w:text" and "g:text".
QStringList describe(const QString& text)
{
    QStringList parts;
    for (const TextRun& run : TextRuns::split(text))
        parts << (run.isWord() ? QStringLiteral("w:") : QStringLiteral("g:")) + run.text;
    return parts;
}

const QString zwnj = QString(QChar(0x200C));

} // namespace

TEST(TextRunsTest, SplitsIntoAlternatingRuns)
{
    struct Case {
        QString text;
        QStringList runs;
    };
    const Case cases[] = {
        {QStringLiteral("hello, world"), {QStringLiteral("w:hello"), QStringLiteral("g:, "), QStringLiteral("w:world")}},
        {QStringLiteral("12:30"), {QStringLiteral("w:12"), QStringLiteral("g::"), QStringLiteral("w:30")}},
        {QStringLiteral("3G ok"), {QStringLiteral("w:3G"), QStringLiteral("g: "), QStringLiteral("w:ok")}},
        {QStringLiteral(" ,.! "), {QStringLiteral("g: ,.! ")}},
        {QStringLiteral("abc"), {QStringLiteral("w:abc")}},
        {QStringLiteral("۲۵ تا"), {QStringLiteral("w:۲۵"), QStringLiteral("g: "), QStringLiteral("w:تا")}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(c.text), c.runs) << c.text.toStdString();
}

TEST(TextRunsTest, JoinerKeepsAPersianWordWhole)
{
    const QString word = QStringLiteral("کامیت") + zwnj + QStringLiteral("ها");
    EXPECT_EQ(describe(word + QStringLiteral(" را")), (QStringList{QStringLiteral("w:") + word, QStringLiteral("g: "), QStringLiteral("w:را")}));
    EXPECT_EQ(TextRuns::stripJoiners(word), QStringLiteral("کامیتها"));
    // U+200D is not a non-joiner and stays.
    EXPECT_EQ(TextRuns::stripJoiners(QStringLiteral("a\u200Db")), QStringLiteral("a\u200Db"));
}

TEST(TextRunsTest, SpaceCarryingAJoinerCountsAsAWordCharacter)
{
    // A space followed by U+200C forms one character that holds the joiner.
    EXPECT_TRUE(TextRuns::isWordCharacter(QStringView(QStringLiteral(" \u200C"))));
    EXPECT_EQ(describe(QStringLiteral("ab \u200C cd")),
              (QStringList{QStringLiteral("w:ab \u200C"), QStringLiteral("g: "), QStringLiteral("w:cd")}));
}

TEST(TextRunsTest, CombiningMarksStayWithTheirLetter)
{
    // "é" as e + U+0301 and a Devanagari letter with its vowel sign are single characters.
    EXPECT_EQ(describe(QStringLiteral("cafe\u0301!")), (QStringList{QStringLiteral("w:cafe\u0301"), QStringLiteral("g:!")}));
    EXPECT_EQ(TextRuns::characters(QStringLiteral("की")).size(), 1);
    EXPECT_EQ(describe(QStringLiteral("छः सात")), (QStringList{QStringLiteral("w:छः"), QStringLiteral("g: "), QStringLiteral("w:सात")}));
}

TEST(TextRunsTest, ConcatenationGivesTheInputBack)
{
    const QString text = QStringLiteral("  سلام\u200Cها، world!\n\t42 😀 e\u0301 \u200C");
    QString joined;
    const auto runs = TextRuns::split(text);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        joined += runs[i].text;
        EXPECT_FALSE(runs[i].text.isEmpty());
        if (i > 0) {
            EXPECT_NE(runs[i].kind, runs[i - 1].kind);
        }
    }
    EXPECT_EQ(joined, text);
}

TEST(TextRunsTest, PlainSpace)
{
    EXPECT_FALSE(TextRuns::isPlainSpace(u""));
    EXPECT_TRUE(TextRuns::isPlainSpace(u" "));
    EXPECT_TRUE(TextRuns::isPlainSpace(u"   "));
    EXPECT_FALSE(TextRuns::isPlainSpace(u" \t"));
    EXPECT_FALSE(TextRuns::isPlainSpace(u"\n"));
    EXPECT_FALSE(TextRuns::isPlainSpace(u"\u00A0"));
}
