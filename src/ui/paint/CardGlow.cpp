/*
 * Paints a card's coloured glow, shadow and rim into images that prepare caches and paint
 * composites. Geometry setters and resizes mark the cache stale, so prepare rebuilds the band,
 * shadow and rim on the next paint. Colour and angle changes only repaint; the conic light is
 * rebuilt on every paint. The light is masked by the band's alpha at half size and scaled up, and
 * the full-size shadow and rim are then laid over it.
 */
#include "ui/paint/CardGlow.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velnora {
namespace {

// The light is drawn at a quarter of the pixels and scaled up: it is all soft edges anyway.
constexpr int lightScale = 2;

// Rounded rectangles growing from the card outwards, each drawn over the larger ones, so the
// alpha falls from `strength` at the card's edge to nothing at `spread`; the card itself stays clear.
QImage falloff(QSize size, QSizeF card, qreal radius, qreal spread, qreal strength, QPointF offset, int scale)
{
    QImage image(size / scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode makes each smaller box replace the alpha beneath it instead of adding to it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Coordinates stay in full-size units; only the pixels are scaled down.
    painter.scale(1.0 / scale, 1.0 / scale);
    const QPointF centre = QPointF(size.width() / 2.0, size.height() / 2.0) + offset;
    for (int d = int(spread); d >= 0; --d) {
        // The fall-off is quadratic: with spread 40, d 20 gives fade 0.5 and alpha strength ×
        // 0.25, and d 40 gives 0.
        const qreal fade = 1.0 - d / spread;
        QRectF box(QPointF(), card + QSizeF(2.0 * d, 2.0 * d));
        box.moveCenter(centre);
        QPainterPath path;
        path.addRoundedRect(box, radius + d, radius + d);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, float(strength * fade * fade)));
    }
    QRectF box(QPointF(), card);
    // The hole uses the unshifted centre, so an offset shadow shows only outside the card.
    box.moveCenter(QPointF(size.width() / 2.0, size.height() / 2.0));
    QPainterPath hole;
    hole.addRoundedRect(box, radius, radius);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(hole, Qt::transparent);
    return image;
}

// The card's colour over its outer `edge` points, thinning out over as many again inwards.
QImage rim(QSize size, QSizeF card, qreal radius, qreal edge, const QColor& fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (edge <= 0 || fill.alpha() == 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int d = 0; d <= int(2 * edge); ++d) {
        // With edge 4, d up to 4 keeps full alpha, d 6 gives fade 0.5 and alpha × 0.25, and d 8
        // reaches 0.
        const qreal fade = d <= edge ? 1.0 : 1.0 - (d - edge) / edge;
        QColor colour = fill;
        colour.setAlphaF(float(fill.alphaF() * fade * fade));
        QRectF box(QPointF(), card - QSizeF(2.0 * d, 2.0 * d));
        box.moveCenter(QPointF(size.width() / 2.0, size.height() / 2.0));
        QPainterPath path;
        // Corners shrink with the box but stop at square.
        const qreal corner = std::max(0.0, radius - d);
        path.addRoundedRect(box, corner, corner);
        painter.fillPath(path, colour);
    }
    return image;
}

} // namespace

CardGlow::CardGlow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    connect(this, &CardGlow::changed, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { m_stale = true; });
    connect(this, &QQuickItem::heightChanged, this, [this] { m_stale = true; });
}

void CardGlow::prepare(QSize size)
{
    m_band = falloff(size, m_card, m_radius, m_spread, 1.0, QPointF(), lightScale);
    // The shadow uses 60 % of the spread at 60 % strength, sits 10 points lower, and is drawn at
    // full resolution.
    m_shadow = falloff(size, m_card, m_radius, m_spread * 0.6, 0.6, QPointF(0, 10), 1);
    m_rim = rim(size, m_card, m_radius, m_edge, m_fill);
    // Only allocated here; paint overwrites every pixel in Source mode before using it.
    m_light = QImage(size / lightScale, QImage::Format_ARGB32_Premultiplied);
    m_stale = false;
}

void CardGlow::paint(QPainter* painter)
{
    const QSize size = boundingRect().size().toSize();
    if (size.isEmpty() || m_card.isEmpty())
        return;
    // Comparing the band's size also catches a new item size even when the stale flag was not set.
    if (m_stale || m_band.size() != size / lightScale)
        prepare(size);

    QPainter light(&m_light);
    QConicalGradient sweep(QPointF(m_light.width() / 2.0, m_light.height() / 2.0), -m_angle);
    // Colours sit at even steps, and the first is repeated at 1.0 so the sweep closes without a
    // seam: three colours land at 0, 1/3, 2/3 and 1.
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        sweep.setColorAt(qreal(i) / qreal(m_colors.size()), m_colors[i].value<QColor>());
    if (!m_colors.isEmpty())
        sweep.setColorAt(1.0, m_colors.first().value<QColor>());
    light.setCompositionMode(QPainter::CompositionMode_Source);
    light.fillRect(m_light.rect(), sweep);
    // DestinationIn keeps the light only where the band has alpha, scaled by that alpha.
    light.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    light.drawImage(0, 0, m_band);
    light.end();

    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-size light is stretched over the item, and smoothing softens the upscaling.
    painter->drawImage(QRectF(QPointF(), QSizeF(size)), m_light);
    painter->drawImage(0, 0, m_shadow);
    painter->drawImage(0, 0, m_rim);
}

void CardGlow::setColors(const QVariantList& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT changed();
}

void CardGlow::setAngle(qreal angle)
{
    if (qFuzzyCompare(angle, m_angle))
        return;
    m_angle = angle;
    Q_EMIT changed();
}

void CardGlow::setCard(QSizeF card)
{
    if (card == m_card)
        return;
    m_card = card;
    // Geometry changes mark the cache stale; colour and angle changes do not.
    m_stale = true;
    Q_EMIT changed();
}

void CardGlow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    m_stale = true;
    Q_EMIT changed();
}

void CardGlow::setFill(const QColor& fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    m_stale = true;
    Q_EMIT changed();
}

void CardGlow::setEdge(qreal edge)
{
    if (qFuzzyCompare(edge, m_edge))
        return;
    m_edge = edge;
    m_stale = true;
    Q_EMIT changed();
}

void CardGlow::setSpread(qreal spread)
{
    // A spread of zero or less is refused because falloff divides by it.
    if (qFuzzyCompare(spread, m_spread) || spread <= 0)
        return;
    m_spread = spread;
    m_stale = true;
    Q_EMIT changed();
}

} // namespace velnora
