/*
 * Tests rewriting of transcripts by the fixture's store and by TermRewriter directly: built-in
 * pack rules per language, rules added at runtime, match boundaries and precedence, case handling,
 * pluralisation, and the switches for terms, numbers and digit style. apply also converts number
 * words, so expected outputs mix both rewrites.
 */
#include "TermStoreFixture.h"
#include "TextPrinters.h"
#include "text/TermRewriter.h"

using namespace velnora;

namespace {
// Zero-width non-joiner, written between a term and its plural suffix in some cases below.
const QString zwnj = QString(QChar(0x200C));
}

class TermApplyTest : public TermStoreFixture {};

TEST_F(TermApplyTest, BuiltInRulesRewriteTranscripts)
{
    struct Case {
        const char* code;
        QString input;
        QString expected;
    };
    // A term plus a plural suffix after one space, joined directly or through U+200C becomes the
    // pluralised written form, yet two spaces (کامیت  ها), a word with no rule (کتاب) or the
    // phrase ای پی آی keep the suffix apart. The Arabic ال prefix stays in front of the rewritten
    // term, and en-US has no pack, so nothing changes.
    const Case cases[] = {
        {"fa-IR", QStringLiteral("ریپازیتوری"), QStringLiteral("repository")},
        {"fa-IR", QStringLiteral("گیت هاب"), QStringLiteral("GitHub")},
        {"fa-IR", QStringLiteral("گیت"), QStringLiteral("Git")},
        {"fa-IR", QStringLiteral("جاوا اسکریپت و جاوااسکریپت"), QStringLiteral("JavaScript و JavaScript")},
        {"fa-IR", QStringLiteral("کامیت ها را پوش کن"), QStringLiteral("commits را push کن")},
        {"fa-IR", QStringLiteral("کامیت  ها"), QStringLiteral("commit  ها")},
        {"fa-IR", QStringLiteral("کامیتها"), QStringLiteral("commits")},
        {"fa-IR", QStringLiteral("کامیت") + zwnj + QStringLiteral("ها"), QStringLiteral("commits")},
        {"fa-IR", QStringLiteral("کلاس های"), QStringLiteral("classes")},
        {"fa-IR", QStringLiteral("لایبرری") + zwnj + QStringLiteral("ها و کوئری ها"), QStringLiteral("libraries و queries")},
        {"fa-IR", QStringLiteral("ای پی آی ها"), QStringLiteral("API ها")},
        {"fa-IR", QStringLiteral("کتاب ها"), QStringLiteral("کتاب ها")},
        {"fa-AF", QStringLiteral("بیست و پنج باگ"), QStringLiteral("25 bug")},
        {"ar-SA", QStringLiteral("الكود"), QStringLiteral("الcode")},
        {"ar-SA", QStringLiteral("ملف"), QStringLiteral("file")},
        {"ar-EG", QStringLiteral("جيت هاب و جيت"), QStringLiteral("GitHub و Git")},
        {"ru-RU", QStringLiteral("база данных и код"), QStringLiteral("database и code")},
        {"hi-IN", QStringLiteral("कोड में बग"), QStringLiteral("code में bug")},
        {"es-ES", QStringLiteral("treinta y cinco"), QStringLiteral("35")},
        {"en-US", QStringLiteral("commit twenty five"), QStringLiteral("commit twenty five")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store().apply(c.input, QString::fromLatin1(c.code)), c.expected) << c.code << ' ' << c.input.toStdString();
}

TEST_F(TermApplyTest, PhraseRulesMatchAcrossWordBoundariesWordRulesDoNot)
{
    // The phrase rule also matches inside xab cdy, but the word rule on only matches whole words,
    // so one stays.
    store().add(QStringLiteral("ab cd"), QStringLiteral("X"), QStringLiteral("en-US"));
    store().add(QStringLiteral("on"), QStringLiteral("ON"), QStringLiteral("en-US"));
    EXPECT_EQ(store().apply(QStringLiteral("xab cdy"), QStringLiteral("en-US")), QStringLiteral("xXy"));
    EXPECT_EQ(store().apply(QStringLiteral("on one"), QStringLiteral("en-US")), QStringLiteral("ON one"));
}

TEST_F(TermApplyTest, LongerPhrasesComeFirstAndLaterWordRulesWin)
{
    const QList<TermReplacement> rules = {
        {QStringLiteral("a b"), QStringLiteral("[ab]")},
        {QStringLiteral("a b c"), QStringLiteral("[abc]")},
        {QStringLiteral("w"), QStringLiteral("first")},
        {QStringLiteral("w"), QStringLiteral("second")},
    };
    // The longer phrase a b c is tried before a b, and of two rules for the same word w the later
    // one wins.
    EXPECT_EQ(TermRewriter::rewriteTerms(QStringLiteral("a b c, a b, w"), rules, {}, {}), QStringLiteral("[abc], [ab], second"));
}

TEST_F(TermApplyTest, MatchingIsCaseSensitiveAndPluralsKeepTheTermsCase)
{
    store().add(QStringLiteral("jason"), QStringLiteral("JSON"), QStringLiteral("en-US"));
    EXPECT_EQ(store().apply(QStringLiteral("jason and Jason"), QStringLiteral("en-US")), QStringLiteral("JSON and Jason"));
    store().add(QStringLiteral("ایپی"), QStringLiteral("API"), QStringLiteral("fa-IR"));
    EXPECT_EQ(store().apply(QStringLiteral("ایپی ها"), QStringLiteral("fa-IR")), QStringLiteral("APIs"));
}

TEST_F(TermApplyTest, Pluralized)
{
    const std::pair<const char*, const char*> cases[] = {
        {"class", "classes"}, {"branch", "branches"}, {"Redis", "Redises"}, {"box", "boxes"}, {"hash", "hashes"},
        {"library", "libraries"}, {"query", "queries"}, {"key", "keys"}, {"API", "APIs"}, {"Git", "Gits"},
        {"y", "ys"}, {"QUERY", "QUERies"},
    };
    for (const auto& [typed, plural] : cases)
        EXPECT_EQ(TermRewriter::pluralized(QString::fromLatin1(typed)), QString::fromLatin1(plural)) << typed;
}

TEST_F(TermApplyTest, SwitchesAndDigitStyle)
{
    const QString persian = QStringLiteral("بیست و پنج کامیت 7");
    // With terms off, numbers still convert, and the Arabic style then covers converted and typed
    // digits, even for en-US; with numbers off as well nothing changes, not even the typed 7.
    store().setEnabled(false);
    EXPECT_EQ(store().apply(persian, QStringLiteral("fa-IR")), QStringLiteral("25 کامیت 7"));
    store().setDigitStyle(DigitStyle::arabic);
    EXPECT_EQ(store().apply(persian, QStringLiteral("fa-IR")), QStringLiteral("۲۵ کامیت ۷"));
    EXPECT_EQ(store().apply(QStringLiteral("v12"), QStringLiteral("en-US")), QStringLiteral("v١٢"));
    store().setNumbersEnabled(false);
    EXPECT_EQ(store().apply(persian, QStringLiteral("fa-IR")), persian);

    // These explicit switches take the place of the store's settings for this one call, so only
    // the term is rewritten.
    const RewriteSwitches termsOnly{true, false, DigitStyle::latin};
    EXPECT_EQ(store().apply(persian, QStringLiteral("fa-IR"), termsOnly), QStringLiteral("بیست و پنج commit 7"));
}

TEST_F(TermApplyTest, ANewRuleTakesEffectOnTheNextTranscript)
{
    EXPECT_EQ(store().apply(QStringLiteral("کیبورد"), QStringLiteral("fa-IR")), QStringLiteral("کیبورد"));
    store().add(QStringLiteral("کیبورد"), QStringLiteral("keyboard"), QStringLiteral("fa-IR"));
    EXPECT_EQ(store().apply(QStringLiteral("کیبورد"), QStringLiteral("fa-IR")), QStringLiteral("keyboard"));
}
