/*
 * Maps symbol names to single-glyph strings of the bundled icon font and registers that font on
 * first use. Lookups scan the shared table in order.
 */
#include "ui/theme/Symbols.h"

#include "ui/theme/SymbolTable.h"

#include <QFontDatabase>

namespace velnora {

QString Symbols::fontFamily()
{
    // The lambda runs once, on the first call. A failed load gives id -1, which gives no families
    // and so an empty family name.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/velnora/icons/lucide-subset.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

QString Symbols::glyph(const QString& name)
{
    for (const auto& row : SymbolTable::rows()) {
        if (row.name == name)
            return QString::fromUcs4(&row.glyph, 1);
    }
    return {};
}

QStringList Symbols::names()
{
    QStringList all;
    for (const auto& row : SymbolTable::rows())
        all << row.name.toString();
    return all;
}

} // namespace velnora
