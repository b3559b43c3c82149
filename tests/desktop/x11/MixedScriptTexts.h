#pragma once

#include <QString>
#include <QStringList>

namespace velnora::test {

// Phrases in many scripts, most of them outside a US layout, to build typing takes from.
const QStringList& mixedScriptPhrases();
// Take `index`: a few phrases picked from the table, different for each index.
QString mixedScriptTake(int index);

} // namespace velnora::test
