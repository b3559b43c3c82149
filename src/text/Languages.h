#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace velnora {

// One row of the language catalogue.
struct Language {
    QString name;
    QString code;

    const QString& id() const { return code; }
    QString shortName() const;
    QString flag() const;

    friend bool operator==(const Language&, const Language&) = default;
};

inline size_t qHash(const Language& language, size_t seed = 0)
{
    return qHashMulti(seed, language.name, language.code);
}

namespace Languages {

// The 119 catalogue rows, in the order lists offer them.
const QList<Language>& all();
// A code outside the catalogue falls back to itself (name, short name) or to the globe (flag).
QString name(const QString& code);
QString shortName(const QString& code);
QString flag(const QString& code);
const Language* find(const QString& code);

} // namespace Languages

} // namespace velnora
