/*
 * Gives each phase its label and capsule size. Listening and transcribing capsules have fixed
 * sizes, success grows with its label, and an error is sized to its text area, clamped between 190
 * and the panel width.
 */
#include "core/indicator/IndicatorPhase.h"

#include "core/indicator/TextMeasurer.h"

#include <algorithm>
#include <cmath>

namespace velnora {

QString IndicatorPhase::label() const
{
    switch (kind) {
    case Kind::error:
        return message;
    case Kind::listening:
        return QStringLiteral("Listening ...");
    case Kind::transcribing:
        return QStringLiteral("Transcribing ...");
    case Kind::success:
        return QStringLiteral("Done");
    }
    // Reached only for a kind value outside the four enumerators.
    return {};
}

QSizeF IndicatorPhase::capsuleSize(const TextMeasurer& measurer) const
{
    switch (kind) {
    case Kind::listening:
        return {176, 43};
    case Kind::transcribing:
        return {220, 43};
    case Kind::success:
        // The label width is rounded up, plus 3 and 64.1: a 36-wide label gives 103.1.
        return {std::ceil(measurer.labelWidth(label())) + 3 + 64.1, 43};
    case Kind::error:
        break;
    }
    const QSizeF text = IndicatorLayout::errorTextArea(message, measurer);
    // A 100-wide error gives 164.1, clamped up to 190. A 17-high line gives 39, raised to at least
    // 43.
    return {std::clamp(text.width() + 64.1, 190.0, IndicatorLayout::panelWidth), std::max(text.height() + 22, 43.0)};
}

namespace IndicatorLayout {

QSizeF errorTextArea(const QString& message, const TextMeasurer& measurer)
{
    // 4 is added as padding. For example, 200 becomes 204, which fits under wrapWidth, so the text
    // takes one line.
    const double width = std::ceil(measurer.singleLineWidth(message)) + 4;
    if (width <= wrapWidth)
        return {width, std::ceil(measurer.lineHeight())};
    // Text that is too wide is capped at three lines' height, even if it wraps to more.
    const double height = std::min(std::ceil(3 * measurer.lineHeight()), std::ceil(measurer.wrappedHeight(message, wrapWidth)));
    return {wrapWidth, height};
}

double panelContentHeight(const TextMeasurer& measurer) { return std::max(std::ceil(3 * measurer.lineHeight()) + 22, 43.0); }

} // namespace IndicatorLayout
} // namespace velnora
