#pragma once

#include "text/LanguagePacks.h"

#include <QList>
#include <QString>

#include <optional>

namespace velnora {

enum class DigitStyle { latin, arabic };

namespace DigitStyles {

const QList<DigitStyle>& all();
QString raw(DigitStyle style);
QString label(DigitStyle style);
std::optional<DigitStyle> fromRaw(const QString& raw);
// The ten glyphs for 0–9 the style writes in a language; none means ASCII.
std::optional<QString> digits(DigitStyle style, const QString& code);

} // namespace DigitStyles

namespace SpokenNumbers {

// Replaces runs of number words by their value. A sequence whose value does not fit
// in 64 bits is left as it was.
QString convert(const QString& text, const std::optional<QString>& digits, const LanguagePack& pack);
// Rewrites every ASCII, Extended Arabic-Indic, Arabic-Indic and Devanagari digit.
QString normalizeDigits(const QString& text, const std::optional<QString>& digits);

} // namespace SpokenNumbers

} // namespace velnora
