#pragma once

#include <QString>

namespace velnora::SpokenLanguage {

// The language to rewrite a transcript with: `preferred`, unless the transcript's
// dominant script cannot belong to it, then that script's representative language.
QString detect(const QString& text, const QString& preferred);

} // namespace velnora::SpokenLanguage
