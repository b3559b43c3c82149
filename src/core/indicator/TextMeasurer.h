#pragma once

#include <QString>

namespace velnora {

// Text measurement in one font, for sizing the capsule before it is drawn.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual double singleLineWidth(const QString& text) const = 0;
    // Ascender − descender + leading.
    virtual double lineHeight() const = 0;
    virtual double wrappedHeight(const QString& text, double width) const = 0;
    // Width of the label font's "Done".
    virtual double labelWidth(const QString& text) const = 0;
};

} // namespace velnora
