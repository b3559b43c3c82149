#pragma once

#include <QSizeF>
#include <QString>

namespace velnora {

class TextMeasurer;

// What the capsule shows.
struct IndicatorPhase {
    enum class Kind { error, listening, transcribing, success };
    Kind kind = Kind::listening;
    QString message;

    static IndicatorPhase error(const QString& message) { return {Kind::error, message}; }
    static IndicatorPhase listening() { return {Kind::listening, {}}; }
    static IndicatorPhase transcribing() { return {Kind::transcribing, {}}; }
    static IndicatorPhase success() { return {Kind::success, {}}; }

    bool isInteractive() const { return kind == Kind::transcribing; }
    QString label() const;
    // Capsule size in points.
    QSizeF capsuleSize(const TextMeasurer& errorFont) const;

    friend bool operator==(const IndicatorPhase&, const IndicatorPhase&) = default;
};

namespace IndicatorLayout {
constexpr double wrapWidth = 395.9;
constexpr double panelWidth = 460;
constexpr double bleed = 28;
constexpr double bottomFraction = 0.06;
// The error text's area: one line when it fits, else wrapped to at most three lines.
QSizeF errorTextArea(const QString& message, const TextMeasurer& errorFont);
// Room for three lines of error text.
double panelContentHeight(const TextMeasurer& errorFont);
} // namespace IndicatorLayout

} // namespace velnora
