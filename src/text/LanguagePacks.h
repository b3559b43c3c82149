#pragma once

#include "text/WordTable.h"

#include <QHash>
#include <QList>
#include <QString>

namespace velnora {

// One term rule: what the recogniser writes, and what is typed instead.
struct TermReplacement {
    QString spoken;
    QString typed;

    const QString& id() const { return spoken; }
    friend bool operator==(const TermReplacement&, const TermReplacement&) = default;
};

inline size_t qHash(const TermReplacement& rule, size_t seed = 0)
{
    return qHashMulti(seed, rule.spoken, rule.typed);
}

// The built-in rules of one base language.
struct LanguagePack {
    QList<TermReplacement> terms;
    WordTable<qint64> numbers;
    WordSet numberConnectors;
    QList<QString> pluralSuffixes;
    QList<QString> attachedPrefixes;
    WordSet ambiguousNumbers;

    bool hasTerms() const { return !terms.isEmpty(); }
    bool hasNumbers() const { return !numbers.empty(); }
};

namespace LanguagePacks {

// Keyed by base code: fa, ar, ru, hi, tr, es, fr. Built once, on first use.
const QHash<QString, LanguagePack>& all();
// The first non-empty "-" piece of a code, case kept ("fa-IR" gives "fa").
QString base(const QString& code);
// The pack of the code's base language, or null.
const LanguagePack* pack(const QString& code);

} // namespace LanguagePacks

} // namespace velnora
