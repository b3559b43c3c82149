#pragma once

#include "text/LanguagePacks.h"

#include <QList>
#include <QString>

namespace velnora::TermRewriter {

// Phrase rules (spoken text holding a space) as literal substitutions, longest first;
// then single-word rules over word runs, with plural suffixes and attached prefixes.
QString rewriteTerms(const QString& text, const QList<TermReplacement>& rules, const QList<QString>& suffixes,
                     const QList<QString>& prefixes);

// English plural of a typed term, keeping its case.
QString pluralized(const QString& typed);

} // namespace velnora::TermRewriter
