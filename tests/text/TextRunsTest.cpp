/*
 * Checks that TextRuns::split cuts text into alternating word and gap runs built from whole
 * user-perceived characters. It also checks the handling of U+200C and the isPlainSpace test.
 * TextRuns::characters is compared with QTextBoundaryFinder's grapheme boundaries on sample texts
 * and on every non-surrogate BMP code unit.
 */
#include "TextPrinters.h"
#include "text/TextRuns.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <span>

using namespace velnora;

namespace {

// Runs written as "w:text" and "g:text".
QStringList describe(const QString& text)
{
    // Tags each run with "w:" or "g:" so that a whole split can be compared as one string list.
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
    // Digits count as word characters, including "3G" and the Persian digits in "۲۵". Punctuation
    // and spaces form gaps, and empty text gives no runs.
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
    // A non-joiner inside a word keeps it as one word run, while stripJoiners removes the
    // non-joiner.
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
    // The Devanagari letter and its vowel sign make one character, not two code units.
    EXPECT_EQ(TextRuns::characters(QStringLiteral("की")).size(), 1);
    EXPECT_EQ(describe(QStringLiteral("छः सात")), (QStringList{QStringLiteral("w:छः"), QStringLiteral("g: "), QStringLiteral("w:सात")}));
}

TEST(TextRunsTest, ConcatenationGivesTheInputBack)
{
    // Mixes leading blanks, Persian with a non-joiner, a newline and a tab, an emoji, a combining
    // mark and a trailing space before a joiner. Runs must be non-empty, alternate in kind and
    // rejoin to the exact input.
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
    // Only non-empty text made of U+0020 alone counts; empty text, tab, newline and no-break space
    // do not.
    EXPECT_FALSE(TextRuns::isPlainSpace(u""));
    EXPECT_TRUE(TextRuns::isPlainSpace(u" "));
    EXPECT_TRUE(TextRuns::isPlainSpace(u"   "));
    EXPECT_FALSE(TextRuns::isPlainSpace(u" \t"));
    EXPECT_FALSE(TextRuns::isPlainSpace(u"\n"));
    EXPECT_FALSE(TextRuns::isPlainSpace(u"\u00A0"));
}

namespace {

// The characters Qt's boundary finder gives over the whole text, as texts.
QStringList finderCharacters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 once no boundary is left, which ends the loop. Each piece runs
    // from the previous boundary to the next one.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result << text.mid(start, end - start);
        start = end;
    }
    return result;
}

QStringList characterTexts(const QString& text)
{
    QStringList result;
    for (const QStringView character : TextRuns::characters(text))
        result << character.toString();
    return result;
}

} // namespace

TEST(TextRunsTest, CharactersAgreeWithTheFullGraphemeRules)
{
    // Samples cover Arabic-script marks, Devanagari conjuncts, Hangul jamo sequences, CR LF, emoji
    // sequences joined by U+200D, regional-indicator flags, Thai and Lao vowels, prepended marks,
    // and a combining mark at the start of the text.
    const QString texts[] = {
        QStringLiteral("لطفا کامیت ها را روی برنچ اصلی پوش کن، ۲۵ دقیقه."),
        QStringLiteral("می\u200Cخواهم کِتاب\u064E"),
        QStringLiteral("क्षत्रिय की छः"),
        QStringLiteral("한국어 \u1100\u1161\u11A8 \uAC00\u11A8"),
        QStringLiteral("line\r\nnext\rlast\n"),
        QStringLiteral("👨\u200D👩\u200D👧 🇮🇷🇫🇷🇩 \u2764\uFE0F \u00A9\u200D\u00AE"),
        QStringLiteral("ｶﾞｷﾞ กำ ລຳ \u0D4Eമ \u0600\u0661"),
        QStringLiteral("\u0301start e\u0301\u0302 x\u20DD"),
    };
    for (const QString& text : texts)
        EXPECT_EQ(characterTexts(text), finderCharacters(text)) << text.toStdString();
}

TEST(TextRunsTest, EveryBmpUnitJoinsItsNeighboursAsTheFullRulesSay)
{
    // Each unit after and before letters, beside itself and beside a combining mark: among
    // letters of scripts Qt groups by the plain rules, and among Thai and Devanagari ones.
    const QString plainBases[] = {QStringLiteral("a"), QStringLiteral("ب"), QStringLiteral("ж"), QStringLiteral("中")};
    const QString tailoredBases[] = {QStringLiteral("ก"), QStringLiteral("क")};
    // For each non-surrogate BMP unit c, the text puts c after every base, then c, U+0301 and c
    // again. ASSERT stops at the first disagreement instead of reporting up to 65,000 failures.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString unit{QChar(char16_t(c))};
        // The two base sets run separately because the tailored Thai and Devanagari sets follow
        // different grouping rules from the plain set.
        for (const auto& bases : {std::span<const QString>(plainBases), std::span<const QString>(tailoredBases)}) {
            QString text;
            for (const QString& base : bases)
                text += base + unit;
            text += unit + QStringLiteral("\u0301") + unit;
            ASSERT_EQ(characterTexts(text), finderCharacters(text)) << "U+" << std::hex << uint(c);
        }
    }
}
