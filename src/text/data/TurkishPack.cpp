#include "text/data/PackTables.h"

using namespace Qt::StringLiterals;

namespace velnora::packs {

// Builds the Turkish language pack from a number table and two ambiguous words, with no terms and
// no connectors.
LanguagePack turkish()
{
    LanguagePack pack;
    pack.numbers = {
        {u"sıfır"_s, 0},
        {u"bir"_s, 1},
        {u"iki"_s, 2},
        {u"üç"_s, 3},
        {u"dört"_s, 4},
        {u"beş"_s, 5},
        {u"altı"_s, 6},
        {u"yedi"_s, 7},
        {u"sekiz"_s, 8},
        {u"dokuz"_s, 9},
        {u"on"_s, 10},
        {u"yirmi"_s, 20},
        {u"otuz"_s, 30},
        {u"kırk"_s, 40},
        {u"elli"_s, 50},
        {u"altmış"_s, 60},
        {u"yetmiş"_s, 70},
        {u"seksen"_s, 80},
        {u"doksan"_s, 90},
        {u"yüz"_s, 100},
        {u"bin"_s, 1000},
        {u"milyon"_s, 1000000},
        {u"milyar"_s, 1000000000},
    };
    // Both ambiguous words are keys of numbers: bir is 1 and on is 10.
    pack.ambiguousNumbers = {u"bir"_s, u"on"_s};
    return pack;
}

} // namespace velnora::packs
