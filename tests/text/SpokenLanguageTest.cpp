/*
 * Tests detect(text, preferred), which counts letters per script and returns a language for the
 * dominant one. The preferred code stands when nothing is counted or when it already belongs to
 * the winning script; otherwise that script's default language is returned, so Cyrillic text gives
 * ru-RU for en-US but keeps uk-UA, and Han text keeps ja-JP but gives cmn-Hans-CN for en-US.
 */
#include "TextPrinters.h"
#include "text/SpokenLanguage.h"

#include <gtest/gtest.h>

using velnora::SpokenLanguage::detect;

TEST(SpokenLanguageTest, PicksTheLanguageOfTheDominantScript)
{
    struct Case {
        QString text;
        const char* preferred;
        const char* expected;
    };
    // Empty text, or only digits, punctuation and emoji, keeps the preferred code; FA-IR is never
    // returned as written, giving fa-IR for Arabic text and en-US for Latin text.
    const Case cases[] = {
        {QString(), "fa-IR", "fa-IR"},
        {QStringLiteral("12, 30! 😀"), "fa-IR", "fa-IR"},
        {QStringLiteral("please push the branch to origin سلام"), "fa-IR", "en-US"},
        {QStringLiteral("привет мир"), "en-US", "ru-RU"},
        {QStringLiteral("привет мир"), "uk-UA", "uk-UA"},
        {QStringLiteral("日本語"), "ja-JP", "ja-JP"},
        {QStringLiteral("日本語"), "en-US", "cmn-Hans-CN"},
        {QStringLiteral("سلام"), "en-US", "fa-IR"},
        {QStringLiteral("مرحبا"), "ar-SA", "ar-SA"},
        // Equal Latin and Arabic counts: Latin loses the tie.
        {QStringLiteral("abcd سلام"), "en-US", "fa-IR"},
        {QStringLiteral("abcd سلام"), "ur-PK", "ur-PK"},
        {QStringLiteral("سلام"), "FA-IR", "fa-IR"},
        {QStringLiteral("hello"), "FA-IR", "en-US"},
        // Scripts outside the table are not counted.
        {QStringLiteral("Բարեւ"), "hy-AM", "hy-AM"},
        {QStringLiteral("Բարեւ ok"), "hy-AM", "en-US"},
        {QStringLiteral("안녕하세요"), "en-US", "ko-KR"},
        {QStringLiteral("שלום"), "en-US", "he-IL"},
        {QStringLiteral("नमस्ते"), "mr-IN", "mr-IN"},
        {QStringLiteral("สวัสดี"), "en-US", "th-TH"},
        {QStringLiteral("γειά"), "en-US", "el-GR"},
        {QStringLiteral("カタカナ"), "en-US", "ja-JP"},
        // Arabic-Indic digits and the Arabic comma count for the Arabic script.
        {QStringLiteral("٣،"), "en-US", "fa-IR"},
        {QStringLiteral("é"), "de-DE", "de-DE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect(c.text, QString::fromLatin1(c.preferred)), QString::fromLatin1(c.expected)) << c.text.toStdString();
}

// Both words have three letters, so the counts tie and the script placed earlier in the table wins
// whichever word comes first.
TEST(SpokenLanguageTest, TieBetweenTwoOtherScriptsGoesToTheLowerIndex)
{
    // Arabic (index 1) is met before Cyrillic (index 2).
    EXPECT_EQ(detect(QStringLiteral("سلا при"), QStringLiteral("en-US")), QStringLiteral("fa-IR"));
    EXPECT_EQ(detect(QStringLiteral("при سلا"), QStringLiteral("en-US")), QStringLiteral("fa-IR"));
}
