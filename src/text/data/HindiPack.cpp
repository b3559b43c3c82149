/*
 * Builds the Hindi language pack from three parts: a terms table pairing Devanagari spellings with
 * Latin-script words, a number table and one ambiguous word; no connectors are set.
 */
#include "text/data/PackTables.h"

using namespace Qt::StringLiterals;

namespace velnora::packs {

LanguagePack hindi()
{
    LanguagePack pack;
    pack.terms = {
        {u"कोड"_s, u"code"_s},
        {u"बग"_s, u"bug"_s},
        {u"सर्वर"_s, u"server"_s},
        {u"डेटाबेस"_s, u"database"_s},
        {u"कमिट"_s, u"commit"_s},
        {u"ब्रांच"_s, u"branch"_s},
        {u"डिप्लॉय"_s, u"deploy"_s},
        {u"बिल्ड"_s, u"build"_s},
        {u"टेस्ट"_s, u"test"_s},
        {u"लॉग"_s, u"log"_s},
        {u"फाइल"_s, u"file"_s},
        {u"फोल्डर"_s, u"folder"_s},
        {u"ईमेल"_s, u"email"_s},
        {u"पासवर्ड"_s, u"password"_s},
        {u"यूजर"_s, u"user"_s},
        {u"अकाउंट"_s, u"account"_s},
        {u"लिंक"_s, u"link"_s},
        {u"डॉकर"_s, u"Docker"_s},
        {u"लिनक्स"_s, u"Linux"_s},
        {u"विंडोज"_s, u"Windows"_s},
        {u"पायथन"_s, u"Python"_s},
        {u"जावा"_s, u"Java"_s},
        {u"गिट"_s, u"Git"_s},
        {u"रिएक्ट"_s, u"React"_s},
        {u"पोर्ट"_s, u"port"_s},
    };
    // Variant spellings get their own keys: पांच and पाँच for 5, छह and छः for 6, and हजार and
    // हज़ार for 1000. Besides the hundreds and thousands, the table has scale words for 100000
    // (लाख), 1000000 (मिलियन) and 10000000 (करोड़).
    pack.numbers = {
        {u"शून्य"_s, 0},
        {u"एक"_s, 1},
        {u"दो"_s, 2},
        {u"तीन"_s, 3},
        {u"चार"_s, 4},
        {u"पांच"_s, 5},
        {u"पाँच"_s, 5},
        {u"छह"_s, 6},
        {u"छः"_s, 6},
        {u"सात"_s, 7},
        {u"आठ"_s, 8},
        {u"नौ"_s, 9},
        {u"दस"_s, 10},
        {u"बीस"_s, 20},
        {u"तीस"_s, 30},
        {u"चालीस"_s, 40},
        {u"पचास"_s, 50},
        {u"साठ"_s, 60},
        {u"सत्तर"_s, 70},
        {u"अस्सी"_s, 80},
        {u"नब्बे"_s, 90},
        {u"सौ"_s, 100},
        {u"हजार"_s, 1000},
        {u"हज़ार"_s, 1000},
        {u"लाख"_s, 100000},
        {u"मिलियन"_s, 1000000},
        {u"करोड़"_s, 10000000},
    };
    // एक, worth 1 in numbers, is the one ambiguous word.
    pack.ambiguousNumbers = {u"एक"_s};
    return pack;
}

} // namespace velnora::packs
