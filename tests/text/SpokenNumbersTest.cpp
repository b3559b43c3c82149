/*
 * Tests number-word conversion and digit normalisation through one helper that runs both in order:
 * convert words using the language's pack, if one exists, then map every digit to the chosen
 * style. The tables cover per-language grammar, where a run of number words ends, values too large
 * for 64 bits, and which digit set each code and style picks.
 */
#include "TextPrinters.h"
#include "text/SpokenNumbers.h"

#include <gtest/gtest.h>

using namespace velnora;

namespace {

struct Case {
    const char* code;
    DigitStyle style;
    QString input;
    QString expected;
};

// For Latin style digits is nullopt and normalizeDigits then yields ASCII digits; a code with no
// pack, such as en-US, skips conversion and only has its digits normalised.
QString convertAndNormalize(const Case& c)
{
    const QString code = QString::fromLatin1(c.code);
    const auto digits = DigitStyles::digits(c.style, code);
    QString text = c.input;
    if (const LanguagePack* pack = LanguagePacks::pack(code))
        text = SpokenNumbers::convert(text, digits, *pack);
    return SpokenNumbers::normalizeDigits(text, digits);
}

constexpr auto latin = DigitStyle::latin;
constexpr auto arabic = DigitStyle::arabic;

} // namespace

TEST(SpokenNumbersTest, ConvertsNumberWordsPerLanguage)
{
    // Some lone words stay as written (Turkish bir and on are the pack's ambiguous numbers), yet
    // they convert inside a longer run, so on bir gives 11. Words also combine without a connector
    // and in either order: پنج بیست and بیست پنج both give 25, quatre vingt gives 24 and mille
    // mille 2000, while سه صد multiplies to 300. Spanish Cinco with a capital still converts.
    const Case cases[] = {
        {"fa-IR", latin, QStringLiteral("بیست و پنج"), QStringLiteral("25")},
        {"fa-IR", latin, QStringLiteral("دو هزار و پانصد"), QStringLiteral("2500")},
        {"fa-IR", latin, QStringLiteral("صد و بیست"), QStringLiteral("120")},
        {"fa-IR", latin, QStringLiteral("یک میلیون"), QStringLiteral("1000000")},
        {"fa-IR", latin, QStringLiteral("یک"), QStringLiteral("یک")},
        {"fa-IR", latin, QStringLiteral("نه"), QStringLiteral("نه")},
        {"fa-IR", latin, QStringLiteral("پنج"), QStringLiteral("5")},
        {"fa-IR", latin, QStringLiteral("سه صد"), QStringLiteral("300")},
        {"fa-IR", latin, QStringLiteral("بیست پنج"), QStringLiteral("25")},
        {"fa-IR", latin, QStringLiteral("پنج بیست"), QStringLiteral("25")},
        {"fa-IR", arabic, QStringLiteral("بیست و پنج"), QStringLiteral("۲۵")},
        {"fa-IR", arabic, QStringLiteral("کد 12"), QStringLiteral("کد ۱۲")},
        {"ar-SA", arabic, QStringLiteral("ثلاثة"), QStringLiteral("٣")},
        {"hi-IN", latin, QStringLiteral("दो लाख पचास हजार"), QStringLiteral("250000")},
        {"hi-IN", latin, QStringLiteral("एक"), QStringLiteral("एक")},
        {"ru-RU", latin, QStringLiteral("две тысячи"), QStringLiteral("2000")},
        {"ru-RU", latin, QStringLiteral("один"), QStringLiteral("один")},
        {"tr-TR", latin, QStringLiteral("on bir"), QStringLiteral("11")},
        {"tr-TR", latin, QStringLiteral("on"), QStringLiteral("on")},
        {"tr-TR", latin, QStringLiteral("bir"), QStringLiteral("bir")},
        {"tr-TR", latin, QStringLiteral("iki yüz elli"), QStringLiteral("250")},
        {"es-ES", latin, QStringLiteral("treinta y cinco"), QStringLiteral("35")},
        {"es-ES", latin, QStringLiteral("uno"), QStringLiteral("uno")},
        {"es-MX", latin, QStringLiteral("Cinco"), QStringLiteral("5")},
        {"fr-FR", latin, QStringLiteral("vingt et un"), QStringLiteral("21")},
        {"fr-FR", latin, QStringLiteral("deux cents"), QStringLiteral("200")},
        {"fr-FR", latin, QStringLiteral("quatre vingt"), QStringLiteral("24")},
        {"fr-FR", latin, QStringLiteral("mille mille"), QStringLiteral("2000")},
        {"fr-FR", latin, QStringLiteral("un"), QStringLiteral("un")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertAndNormalize(c), c.expected) << c.code << ' ' << c.input.toStdString();
}

TEST(SpokenNumbersTest, SequenceBoundaries)
{
    // The last case adds three groups across connectors: یک میلیون is 1000000, دویست هزار is
    // 200000 and سیصد و چهل و پنج is 345, giving 1200345.
    const Case cases[] = {
        // Anything but plain spaces ends a sequence.
        {"fa-IR", latin, QStringLiteral("بیست، پنج"), QStringLiteral("20، 5")},
        {"fa-IR", latin, QStringLiteral("بیست-پنج"), QStringLiteral("20-5")},
        {"fa-IR", latin, QStringLiteral("بیست\nپنج"), QStringLiteral("20\n5")},
        {"fa-IR", latin, QStringLiteral("بیست  پنج"), QStringLiteral("25")},
        // A connector not followed by a number word is not consumed.
        {"fa-IR", latin, QStringLiteral("بیست و کتاب"), QStringLiteral("20 و کتاب")},
        {"fa-IR", latin, QStringLiteral("بیست و و پنج"), QStringLiteral("20 و و 5")},
        {"es-ES", latin, QStringLiteral("tengo treinta y cinco años"), QStringLiteral("tengo 35 años")},
        // A joiner inside a number word does not stop the lookup.
        {"fa-IR", latin, QStringLiteral("بیست و پن\u200Cج"), QStringLiteral("25")},
        {"fa-IR", latin, QStringLiteral("یک میلیون و دویست هزار و سیصد و چهل و پنج"), QStringLiteral("1200345")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertAndNormalize(c), c.expected) << c.code << ' ' << c.input.toStdString();
}

TEST(SpokenNumbersTest, ValuesBeyond64BitsStayAsWords)
{
    // Ten hundreds would be 100^10 = 10^20, above 2^64 (about 1.8×10^19), so the whole run,
    // trailing word included, is left as words.
    QStringList hundreds;
    for (int i = 0; i < 10; ++i)
        hundreds << QStringLiteral("صد");
    const QString tenHundreds = hundreds.join(u' ');
    EXPECT_EQ(convertAndNormalize({"fa-IR", latin, tenHundreds + QStringLiteral(" پنج"), QString()}),
              tenHundreds + QStringLiteral(" پنج"));

    // Nine in a row is 10^18 and still fits.
    hundreds.removeLast();
    EXPECT_EQ(convertAndNormalize({"fa-IR", latin, hundreds.join(u' '), QString()}), QStringLiteral("1000000000000000000"));

    // 900 × 100^7 fits; multiplied by a milliard it does not.
    QStringList chain{QStringLiteral("نهصد")};
    for (int i = 0; i < 7; ++i)
        chain << QStringLiteral("صد");
    chain << QStringLiteral("میلیارد");
    const QString overflowing = QStringLiteral("کد ") + chain.join(u' ') + QStringLiteral(" و دو");
    EXPECT_EQ(convertAndNormalize({"fa-IR", latin, overflowing, QString()}), overflowing);
    EXPECT_EQ(convertAndNormalize({"fa-IR", latin, chain.mid(0, 8).join(u' '), QString()}), QStringLiteral("90000000000000000"));
}

TEST(SpokenNumbersTest, DigitsOfEveryScriptAreNormalised)
{
    // Digits of any script are read by value, Devanagari ४२ included. Arabic style gives the
    // extended Arabic-Indic set (U+06F0 block) for fa, ps and ur codes, FA-IR too, so this choice
    // ignores case, and the U+0660 set for others such as ar-EG and en-US.
    const Case cases[] = {
        {"en-US", arabic, QStringLiteral("v2 in 2026"), QStringLiteral("v٢ in ٢٠٢٦")},
        {"en-US", latin, QStringLiteral("۲۵ and ٣ and ४२"), QStringLiteral("25 and 3 and 42")},
        {"ur-PK", arabic, QStringLiteral("٣ 7"), QStringLiteral("۳ ۷")},
        {"ps", arabic, QStringLiteral("1"), QStringLiteral("۱")},
        {"FA-IR", arabic, QStringLiteral("1"), QStringLiteral("۱")},
        {"ar-EG", arabic, QStringLiteral("۹"), QStringLiteral("٩")},
        {"en-US", latin, QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertAndNormalize(c), c.expected) << c.code << ' ' << c.input.toStdString();
}

TEST(DigitStyleTest, RawTextsLabelsAndDigitSets)
{
    // An unknown raw name such as persian gives nullopt; hi-IN and an empty code both get the
    // U+0660 digit set.
    EXPECT_EQ(DigitStyles::all(), (QList<DigitStyle>{latin, arabic}));
    EXPECT_EQ(DigitStyles::raw(arabic), QStringLiteral("arabic"));
    EXPECT_EQ(DigitStyles::label(latin), QStringLiteral("Latin (123)"));
    EXPECT_EQ(DigitStyles::label(arabic), QStringLiteral("Arabic (١٢٣)"));
    EXPECT_EQ(DigitStyles::fromRaw(QStringLiteral("latin")), latin);
    EXPECT_EQ(DigitStyles::fromRaw(QStringLiteral("persian")), std::nullopt);
    EXPECT_EQ(DigitStyles::digits(latin, QStringLiteral("fa-IR")), std::nullopt);
    EXPECT_EQ(DigitStyles::digits(arabic, QStringLiteral("fa-IR")), QStringLiteral("۰۱۲۳۴۵۶۷۸۹"));
    EXPECT_EQ(DigitStyles::digits(arabic, QStringLiteral("hi-IN")), QStringLiteral("٠١٢٣٤٥٦٧٨٩"));
    EXPECT_EQ(DigitStyles::digits(arabic, QString()), QStringLiteral("٠١٢٣٤٥٦٧٨٩"));
}
