#pragma once

#include "core/indicator/TextMeasurer.h"

#include <QFont>

namespace velnora {

// Measures in the capsule's fonts: the error text at 13 pt medium, the label at 14 pt semibold.
// Without a GUI application there are no fonts and nothing is drawn, so every size is 0
// and the capsule falls back to its minimum.
class FontTextMeasurer final : public TextMeasurer {
public:
    FontTextMeasurer();

    double singleLineWidth(const QString& text) const override;
    double lineHeight() const override;
    double wrappedHeight(const QString& text, double width) const override;
    double labelWidth(const QString& text) const override;

private:
    bool m_hasFonts;
    QFont m_errorFont;
    QFont m_labelFont;
};

} // namespace velnora
