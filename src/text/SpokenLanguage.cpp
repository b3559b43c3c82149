/*
 * Chooses the language to rewrite a transcript with from its writing system: code points are
 * counted per script row by inclusive ranges, and the row with most matches wins. The preferred
 * language survives only when its base is among that row's bases; otherwise the row's fallback is
 * returned.
 */
#include "text/SpokenLanguage.h"

#include "text/LanguagePacks.h"

#include <array>
#include <vector>
#include <utility>

using namespace Qt::StringLiterals;

namespace velnora::SpokenLanguage {
namespace {

// Inclusive first-to-last code point ranges, the base codes checked against LanguagePacks::base of
// the preferred language, and the full code returned when that base is absent.
struct Script {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    QStringList bases;
    QString fallback;
};

// Must stay the index of the first table row for the tie rule in scriptOf.
constexpr int latin = 0;

const std::array<Script, 10>& scripts()
{
    static const std::array<Script, 10> table = {{
        {{{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0x24F}},
         {u"en"_s, u"fr"_s, u"de"_s, u"es"_s, u"it"_s, u"pt"_s, u"nl"_s, u"sv"_s, u"nb"_s, u"da"_s, u"fi"_s,
          u"pl"_s, u"cs"_s, u"sk"_s, u"sl"_s, u"hr"_s, u"hu"_s, u"ro"_s, u"tr"_s, u"id"_s, u"ms"_s, u"vi"_s,
          u"fil"_s, u"sw"_s, u"af"_s, u"ca"_s, u"eu"_s, u"gl"_s, u"et"_s, u"lv"_s, u"lt"_s, u"is"_s, u"zu"_s,
          u"jv"_s, u"su"_s},
         u"en-US"_s},
        {{{0x600, 0x6FF}, {0x750, 0x77F}, {0xFB50, 0xFDFF}}, {u"fa"_s, u"ar"_s, u"ur"_s, u"ps"_s}, u"fa-IR"_s},
        {{{0x400, 0x4FF}}, {u"ru"_s, u"uk"_s, u"bg"_s, u"sr"_s}, u"ru-RU"_s},
        {{{0x3040, 0x30FF}}, {u"ja"_s}, u"ja-JP"_s},
        {{{0xAC00, 0xD7AF}, {0x1100, 0x11FF}}, {u"ko"_s}, u"ko-KR"_s},
        {{{0x4E00, 0x9FFF}}, {u"cmn"_s, u"yue"_s, u"zh"_s, u"ja"_s}, u"cmn-Hans-CN"_s},
        {{{0x590, 0x5FF}}, {u"he"_s}, u"he-IL"_s},
        {{{0x900, 0x97F}}, {u"hi"_s, u"mr"_s, u"ne"_s}, u"hi-IN"_s},
        {{{0xE00, 0xE7F}}, {u"th"_s}, u"th-TH"_s},
        {{{0x370, 0x3FF}}, {u"el"_s}, u"el-GR"_s},
    }};
    return table;
}

// Digits, spaces and punctuation fall in no row and give -1, so they never count; code points
// 0x4E00 to 0x9FFF land in a row whose bases also list 'ja'.
int scriptIndex(char32_t codePoint)
{
    const auto& table = scripts();
    for (int index = 0; index < int(table.size()); ++index) {
        for (const auto& [first, last] : table[index].ranges) {
            if (codePoint >= first && codePoint <= last)
                return index;
        }
    }
    return -1;
}

// The script with the most code points; Latin loses every tie. Scripts are visited
// in ascending index, so between two other scripts the lower index keeps a tie.
int scriptOf(const QString& text)
{
    std::array<int, 10> counts{};
    for (const char32_t codePoint : text.toUcs4()) {
        const int index = scriptIndex(codePoint);
        if (index >= 0)
            ++counts[index];
    }
    int best = -1;
    for (int index = 0; index < int(counts.size()); ++index) {
        if (counts[index] == 0)
            continue;
        if (best < 0 || counts[index] > counts[best] || (counts[index] == counts[best] && best == latin))
            best = index;
    }
    return best;
}

} // namespace

QString detect(const QString& text, const QString& preferred)
{
    const int index = scriptOf(text);
    // Text with no counted code point, empty text included, keeps the preferred language.
    if (index < 0)
        return preferred;
    const Script& script = scripts()[index];
    // The preferred code is returned whole; Cyrillic-dominant text with a preferred base of 'de'
    // gives 'ru-RU'.
    return script.bases.contains(LanguagePacks::base(preferred)) ? preferred : script.fallback;
}

} // namespace velnora::SpokenLanguage
