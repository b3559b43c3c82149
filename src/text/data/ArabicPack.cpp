/*
 * Builds the Arabic language pack: it fills a LanguagePack and returns it by value, so each call
 * makes a fresh copy. terms pairs Arabic spellings with Latin-script words, and numbers pairs
 * number words with their values. Three short lists set the connector, the attached prefix and the
 * ambiguous number words.
 */
#include "text/data/PackTables.h"

using namespace Qt::StringLiterals;

namespace velnora::packs {

LanguagePack arabic()
{
    LanguagePack pack;
    // Two keys, جيت هاب and اي بي اي, contain a U+0020 space. In the runs of TextRuns::split each
    // of them therefore covers several word runs, with gap runs between them.
    pack.terms = {
        {u"كمبيوتر"_s, u"computer"_s},
        {u"سيرفر"_s, u"server"_s},
        {u"داتابيس"_s, u"database"_s},
        {u"كود"_s, u"code"_s},
        {u"باغ"_s, u"bug"_s},
        {u"ديباغ"_s, u"debug"_s},
        {u"كوميت"_s, u"commit"_s},
        {u"برانش"_s, u"branch"_s},
        {u"ميرج"_s, u"merge"_s},
        {u"ديبلوي"_s, u"deploy"_s},
        {u"بيلد"_s, u"build"_s},
        {u"تست"_s, u"test"_s},
        {u"لوغ"_s, u"log"_s},
        {u"توكن"_s, u"token"_s},
        {u"ريكويست"_s, u"request"_s},
        {u"ريسبونس"_s, u"response"_s},
        {u"كاش"_s, u"cache"_s},
        {u"لينك"_s, u"link"_s},
        {u"ملف"_s, u"file"_s},
        {u"ايميل"_s, u"email"_s},
        {u"باسورد"_s, u"password"_s},
        {u"يوزر"_s, u"user"_s},
        {u"اكاونت"_s, u"account"_s},
        {u"تحديث"_s, u"update"_s},
        {u"دوكر"_s, u"Docker"_s},
        {u"لينكس"_s, u"Linux"_s},
        {u"ويندوز"_s, u"Windows"_s},
        {u"بايثون"_s, u"Python"_s},
        {u"جافا"_s, u"Java"_s},
        {u"جيت"_s, u"Git"_s},
        {u"جيت هاب"_s, u"GitHub"_s},
        {u"ريأكت"_s, u"React"_s},
        {u"اي بي اي"_s, u"API"_s},
        {u"بورت"_s, u"port"_s},
        {u"دومين"_s, u"domain"_s},
    };
    // Several values appear under two spellings, each its own key, such as ثلاثة and ثلاث for 3 or
    // أربعة and اربعة for 4. The largest value, 1000000000 for مليار, still fits a signed 32-bit
    // integer.
    pack.numbers = {
        {u"صفر"_s, 0},
        {u"واحد"_s, 1},
        {u"اثنان"_s, 2},
        {u"اثنين"_s, 2},
        {u"ثلاثة"_s, 3},
        {u"ثلاث"_s, 3},
        {u"أربعة"_s, 4},
        {u"اربعة"_s, 4},
        {u"خمسة"_s, 5},
        {u"خمس"_s, 5},
        {u"ستة"_s, 6},
        {u"ست"_s, 6},
        {u"سبعة"_s, 7},
        {u"سبع"_s, 7},
        {u"ثمانية"_s, 8},
        {u"ثمان"_s, 8},
        {u"تسعة"_s, 9},
        {u"تسع"_s, 9},
        {u"عشرة"_s, 10},
        {u"عشر"_s, 10},
        {u"عشرون"_s, 20},
        {u"عشرين"_s, 20},
        {u"ثلاثون"_s, 30},
        {u"ثلاثين"_s, 30},
        {u"أربعون"_s, 40},
        {u"اربعين"_s, 40},
        {u"خمسون"_s, 50},
        {u"خمسين"_s, 50},
        {u"ستون"_s, 60},
        {u"ستين"_s, 60},
        {u"سبعون"_s, 70},
        {u"سبعين"_s, 70},
        {u"ثمانون"_s, 80},
        {u"ثمانين"_s, 80},
        {u"تسعون"_s, 90},
        {u"تسعين"_s, 90},
        {u"مئة"_s, 100},
        {u"مائة"_s, 100},
        {u"مئتان"_s, 200},
        {u"مئتين"_s, 200},
        {u"ألف"_s, 1000},
        {u"الف"_s, 1000},
        {u"مليون"_s, 1000000},
        {u"مليار"_s, 1000000000},
    };
    // The connector, the prefix and the ambiguous word are one entry each, and واحد is a key of
    // numbers as well as the one ambiguous word.
    pack.numberConnectors = {u"و"_s};
    pack.attachedPrefixes = {u"ال"_s};
    pack.ambiguousNumbers = {u"واحد"_s};
    return pack;
}

} // namespace velnora::packs
