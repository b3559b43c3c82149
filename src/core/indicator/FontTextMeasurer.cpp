/*
 * Measures text for sizing the capsule in the application font at fixed pixel sizes: 13 px medium
 * for error text and 14 px demibold for labels. Whether a QGuiApplication exists is checked once,
 * at construction, and without one every measurement is 0.
 */
#include "core/indicator/FontTextMeasurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace velnora {
namespace {

// Sizes in pixels, as the capsule's text is drawn.
QFont systemFont(int pixels, QFont::Weight weight)
{
    // Starting from the application font keeps the family, and only the size and weight are
    // overridden.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

FontTextMeasurer::FontTextMeasurer()
    : m_hasFonts(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (m_hasFonts) {
        m_errorFont = systemFont(13, QFont::Medium);
        m_labelFont = systemFont(14, QFont::DemiBold);
    }
}

double FontTextMeasurer::singleLineWidth(const QString& text) const
{
    return m_hasFonts ? QFontMetricsF(m_errorFont).horizontalAdvance(text) : 0;
}

double FontTextMeasurer::lineHeight() const
{
    if (!m_hasFonts)
        return 0;
    const QFontMetricsF metrics(m_errorFont);
    return metrics.ascent() + metrics.descent() + metrics.leading();
}

double FontTextMeasurer::wrappedHeight(const QString& text, double width) const
{
    if (!m_hasFonts)
        return 0;
    // The 1e6-tall rectangle keeps the height from being cut off, so only the wrapping width
    // limits the result.
    return QFontMetricsF(m_errorFont).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

double FontTextMeasurer::labelWidth(const QString& text) const
{
    return m_hasFonts ? QFontMetricsF(m_labelFont).horizontalAdvance(text) : 0;
}

} // namespace velnora
