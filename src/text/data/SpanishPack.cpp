/*
 * Builds the Spanish language pack: number words with their values, the connector y and the two
 * words counted as ambiguous, with no terms table set.
 */
#include "text/data/PackTables.h"

using namespace Qt::StringLiterals;

namespace velnora::packs {

LanguagePack spanish()
{
    LanguagePack pack;
    // cien and ciento both give 100, and millón and millon both give 1000000. A few hundreds, such
    // as doscientos for 200, are single keys of their own.
    pack.numbers = {
        {u"cero"_s, 0},
        {u"uno"_s, 1},
        {u"una"_s, 1},
        {u"dos"_s, 2},
        {u"tres"_s, 3},
        {u"cuatro"_s, 4},
        {u"cinco"_s, 5},
        {u"seis"_s, 6},
        {u"siete"_s, 7},
        {u"ocho"_s, 8},
        {u"nueve"_s, 9},
        {u"diez"_s, 10},
        {u"once"_s, 11},
        {u"doce"_s, 12},
        {u"trece"_s, 13},
        {u"catorce"_s, 14},
        {u"quince"_s, 15},
        {u"veinte"_s, 20},
        {u"treinta"_s, 30},
        {u"cuarenta"_s, 40},
        {u"cincuenta"_s, 50},
        {u"sesenta"_s, 60},
        {u"setenta"_s, 70},
        {u"ochenta"_s, 80},
        {u"noventa"_s, 90},
        {u"cien"_s, 100},
        {u"ciento"_s, 100},
        {u"doscientos"_s, 200},
        {u"trescientos"_s, 300},
        {u"quinientos"_s, 500},
        {u"mil"_s, 1000},
        {u"millón"_s, 1000000},
        {u"millon"_s, 1000000},
    };
    pack.numberConnectors = {u"y"_s};
    // uno and una are both keys of numbers worth 1.
    pack.ambiguousNumbers = {u"uno"_s, u"una"_s};
    return pack;
}

} // namespace velnora::packs
