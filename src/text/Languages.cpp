/*
 * Builds display text for catalogue languages, a short name and a flag from the code's last piece;
 * the lookups by code scan the catalogue on each call.
 */
#include "text/Languages.h"

namespace velnora {

namespace {
const QString globe = QStringLiteral("\U0001F310");
}

QString Language::shortName() const
{
    const qsizetype paren = name.indexOf(u'(');
    // 'Portuguese (Brazil)' gives 'Portuguese'; a name without '(' is only trimmed.
    return (paren < 0 ? name : name.left(paren)).trimmed();
}

QString Language::flag() const
{
    const QStringList pieces = code.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return globe;
    const QString region = pieces.last();
    // Only a final piece of exactly two letters makes a flag: 'es-419' gives the globe, and a bare
    // 'en' counts as its own region.
    if (region.size() != 2 || !region[0].isLetter() || !region[1].isLetter())
        return globe;
    QString flag;
    for (const QChar letter : region.toUpper()) {
        // Each uppercased letter moves by a fixed offset, so D (68) becomes 127465.
        const char32_t symbol = letter.unicode() + 127397;
        if (symbol > 0x10FFFF)
            return globe;
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

namespace Languages {

const Language* find(const QString& code)
{
    for (const Language& language : all()) {
        if (language.code == code)
            return &language;
    }
    return nullptr;
}

QString name(const QString& code)
{
    const Language* language = find(code);
    return language ? language->name : code;
}

QString shortName(const QString& code)
{
    const Language* language = find(code);
    return language ? language->shortName() : code;
}

QString flag(const QString& code)
{
    const Language* language = find(code);
    return language ? language->flag() : globe;
}

} // namespace Languages
} // namespace velnora
