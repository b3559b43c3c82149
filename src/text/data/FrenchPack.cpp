/*
 * Builds the French language pack: number words with their values, one connector and the words
 * counted as ambiguous, with no terms table set.
 */
#include "text/data/PackTables.h"

using namespace Qt::StringLiterals;

namespace velnora::packs {

LanguagePack french()
{
    LanguagePack pack;
    // Accented and unaccented spellings each get a key: zéro and zero both give 0. The singular
    // and plural cent and cents both give 100.
    pack.numbers = {
        {u"zéro"_s, 0},
        {u"zero"_s, 0},
        {u"un"_s, 1},
        {u"une"_s, 1},
        {u"deux"_s, 2},
        {u"trois"_s, 3},
        {u"quatre"_s, 4},
        {u"cinq"_s, 5},
        {u"six"_s, 6},
        {u"sept"_s, 7},
        {u"huit"_s, 8},
        {u"neuf"_s, 9},
        {u"dix"_s, 10},
        {u"onze"_s, 11},
        {u"douze"_s, 12},
        {u"treize"_s, 13},
        {u"quatorze"_s, 14},
        {u"quinze"_s, 15},
        {u"seize"_s, 16},
        {u"vingt"_s, 20},
        {u"trente"_s, 30},
        {u"quarante"_s, 40},
        {u"cinquante"_s, 50},
        {u"soixante"_s, 60},
        {u"cent"_s, 100},
        {u"cents"_s, 100},
        {u"mille"_s, 1000},
        {u"million"_s, 1000000},
    };
    pack.numberConnectors = {u"et"_s};
    // Both ambiguous words are also keys of numbers, each worth 1.
    pack.ambiguousNumbers = {u"un"_s, u"une"_s};
    return pack;
}

} // namespace velnora::packs
