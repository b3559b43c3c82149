/*
 * Checks the language catalogue and the per-language packs through their public lookups: row
 * count, uniqueness and order, full and short names and flags with their fallbacks, the counts and
 * sample contents of each pack, and how a locale code is reduced to a base that selects a pack.
 * Expected values are fixed literals, so any edit to the catalogue or pack data must be matched
 * here.
 */
#include "TextPrinters.h"
#include "text/LanguagePacks.h"
#include "text/Languages.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace velnora;

TEST(LanguagesTest, CatalogueHas119UniqueRowsInDisplayOrder)
{
    const auto& all = Languages::all();
    ASSERT_EQ(all.size(), 119);
    // Codes go into a set so that a duplicate code shows up as a set size below 119.
    QSet<QString> codes;
    for (const Language& language : all)
        codes.insert(language.code);
    EXPECT_EQ(codes.size(), 119);
    EXPECT_EQ(all.first(), (Language{QStringLiteral("Afrikaans (South Africa)"), QStringLiteral("af-ZA")}));
    EXPECT_EQ(all.last(), (Language{QStringLiteral("Zulu (South Africa)"), QStringLiteral("zu-ZA")}));
    EXPECT_EQ(Languages::name(QStringLiteral("cmn-Hans-CN")), QStringLiteral("Chinese, Mandarin (Simplified, China)"));
    EXPECT_EQ(Languages::name(QStringLiteral("nb-NO")), QStringLiteral("Norwegian Bokmål (Norway)"));
    EXPECT_EQ(Languages::name(QStringLiteral("fa-IR")), QStringLiteral("Persian (Iran)"));
}

TEST(LanguagesTest, ShortNamesAndFlags)
{
    struct Case {
        QString code, shortName, flag;
    };
    // The unknown code xx-YY falls back to itself for the short name and the full name, and to the
    // globe for its flag.
    const Case cases[] = {
        {QStringLiteral("cmn-Hans-CN"), QStringLiteral("Chinese, Mandarin"), QStringLiteral("🇨🇳")},
        {QStringLiteral("af-ZA"), QStringLiteral("Afrikaans"), QStringLiteral("🇿🇦")},
        {QStringLiteral("yue-Hant-HK"), QStringLiteral("Chinese, Cantonese"), QStringLiteral("🇭🇰")},
        {QStringLiteral("nb-NO"), QStringLiteral("Norwegian Bokmål"), QStringLiteral("🇳🇴")},
        {QStringLiteral("xx-YY"), QStringLiteral("xx-YY"), QStringLiteral("🌐")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Languages::shortName(c.code), c.shortName) << c.code.toStdString();
        EXPECT_EQ(Languages::flag(c.code), c.flag) << c.code.toStdString();
    }
    EXPECT_EQ(Languages::name(QStringLiteral("xx-YY")), QStringLiteral("xx-YY"));
}

TEST(LanguagesTest, FlagOfARowBuiltFromAnyCode)
{
    // These flags come from the row's own code, not from a catalogue lookup: xx-YY gives the YY
    // regional flag, lowercase gb still gives the GB flag, while Hans, 419, an empty code or "--"
    // give the globe.
    const auto flag = [](const char* code) { return Language{QStringLiteral("X"), QString::fromUtf8(code)}.flag(); };
    EXPECT_EQ(flag("xx-YY"), QStringLiteral("🇾🇾"));
    EXPECT_EQ(flag("zh-Hans"), QStringLiteral("🌐"));
    EXPECT_EQ(flag("es-419"), QStringLiteral("🌐"));
    EXPECT_EQ(flag(""), QStringLiteral("🌐"));
    EXPECT_EQ(flag("--"), QStringLiteral("🌐"));
    EXPECT_EQ(flag("en-gb"), QStringLiteral("🇬🇧"));
    // A row with an empty code keeps its full name as its short name.
    EXPECT_EQ((Language{QStringLiteral("Plain"), QString()}.shortName()), QStringLiteral("Plain"));
}

TEST(LanguagePacksTest, SevenPacksWithTheirCounts)
{
    struct Case {
        const char* base;
        int terms, numbers;
    };
    // tr, es and fr have number words but no terms, so hasTerms must be false for them while
    // hasNumbers holds for all seven.
    const Case cases[] = {{"fa", 147, 49}, {"ar", 35, 44}, {"ru", 34, 44}, {"hi", 25, 27},
                          {"tr", 0, 23},   {"es", 0, 33},  {"fr", 0, 28}};
    EXPECT_EQ(LanguagePacks::all().size(), 7);
    for (const Case& c : cases) {
        const LanguagePack* pack = LanguagePacks::pack(QString::fromLatin1(c.base));
        ASSERT_NE(pack, nullptr) << c.base;
        EXPECT_EQ(pack->terms.size(), c.terms) << c.base;
        EXPECT_EQ(pack->numbers.size(), c.numbers) << c.base;
        EXPECT_EQ(pack->hasTerms(), c.terms > 0) << c.base;
        EXPECT_TRUE(pack->hasNumbers()) << c.base;
    }
}

TEST(LanguagePacksTest, WordsAreStoredExactlyAsWritten)
{
    const LanguagePack& fa = *LanguagePacks::pack(QStringLiteral("fa"));
    EXPECT_EQ(fa.terms.first(), (TermReplacement{QStringLiteral("کامیت"), QStringLiteral("commit")}));
    EXPECT_EQ(fa.terms.last(), (TermReplacement{QStringLiteral("اسکرین"), QStringLiteral("screen")}));
    EXPECT_EQ(fa.pluralSuffixes, (QList<QString>{QStringLiteral("های"), QStringLiteral("ها")}));
    EXPECT_EQ(fa.numbers.at(QStringLiteral("میلیارد")), 1000000000);
    for (const TermReplacement& rule : fa.terms) {
        EXPECT_FALSE(rule.spoken.contains(QChar(0x064A)) || rule.spoken.contains(QChar(0x0643))) << rule.spoken.toStdString();
        // U+200C, the zero-width non-joiner, is also kept out of every Persian spoken form.
        EXPECT_FALSE(rule.spoken.contains(QChar(0x200C)));
    }
    const LanguagePack& ar = *LanguagePacks::pack(QStringLiteral("ar"));
    EXPECT_EQ(ar.attachedPrefixes, QList<QString>{QStringLiteral("ال")});
    EXPECT_TRUE(ar.terms.contains(TermReplacement{QStringLiteral("كود"), QStringLiteral("code")}));
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("hi"))->numbers.at(QStringLiteral("करोड़")), 10000000);
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("fr"))->numberConnectors, WordSet{QStringLiteral("et")});
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("tr"))->ambiguousNumbers,
              (WordSet{QStringLiteral("bir"), QStringLiteral("on")}));
}

TEST(LanguagePacksTest, BaseAndPackLookup)
{
    // The base is the first non-empty hyphen-separated part with its case kept: "-es-MX" gives es,
    // while "--" and an empty code give an empty base.
    EXPECT_EQ(LanguagePacks::base(QStringLiteral("fa-IR")), QStringLiteral("fa"));
    EXPECT_EQ(LanguagePacks::base(QStringLiteral("cmn-Hans-CN")), QStringLiteral("cmn"));
    EXPECT_EQ(LanguagePacks::base(QStringLiteral("-es-MX")), QStringLiteral("es"));
    EXPECT_EQ(LanguagePacks::base(QStringLiteral("FA-ir")), QStringLiteral("FA"));
    EXPECT_EQ(LanguagePacks::base(QString()), QString());
    EXPECT_EQ(LanguagePacks::base(QStringLiteral("--")), QString());

    const LanguagePack* persian = LanguagePacks::pack(QStringLiteral("fa"));
    // Every region of a language shares one pack pointer; lookup keeps case, so FA-IR finds none,
    // and a language without a pack such as en-US gives null.
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("fa-IR")), persian);
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("fa-AF")), persian);
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("es-MX")), LanguagePacks::pack(QStringLiteral("es-ES")));
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("en-US")), nullptr);
    EXPECT_EQ(LanguagePacks::pack(QStringLiteral("FA-IR")), nullptr);
    EXPECT_EQ(LanguagePacks::pack(QString()), nullptr);
}
