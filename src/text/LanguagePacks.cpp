/*
 * Finds the built-in language pack for a language code by its base part, in a table of seven packs
 * built once. pack() returns a pointer into that static table, which stays valid until the program
 * ends.
 */
#include "text/LanguagePacks.h"

#include "text/data/PackTables.h"

namespace velnora::LanguagePacks {

const QHash<QString, LanguagePack>& all()
{
    // A function-local static: built once, safely, even when two threads ask first.
    static const QHash<QString, LanguagePack> packs = {
        {QStringLiteral("fa"), packs::persian()}, {QStringLiteral("ar"), packs::arabic()},
        {QStringLiteral("ru"), packs::russian()}, {QStringLiteral("hi"), packs::hindi()},
        {QStringLiteral("tr"), packs::turkish()}, {QStringLiteral("es"), packs::spanish()},
        {QStringLiteral("fr"), packs::french()},
    };
    return packs;
}

QString base(const QString& code)
{
    // Returns on the first non-empty piece: "-fa-IR" and "fa-IR" both give "fa", while "" or "---"
    // give an empty string.
    for (const QStringView piece : QStringView(code).split(u'-', Qt::SkipEmptyParts))
        return piece.toString();
    return {};
}

const LanguagePack* pack(const QString& code)
{
    const auto& packs = all();
    const auto found = packs.constFind(base(code));
    // The base is matched case-sensitively, so "FA-ir" gives "FA" and finds no pack.
    return found == packs.cend() ? nullptr : &found.value();
}

} // namespace velnora::LanguagePacks
