/*
 * Paints two decorative items: a rounded box, filled flat or with a diagonal gradient and
 * optionally rimmed, and a disc of soft radial light. Each setter ignores unchanged values and
 * emits changed, which schedules a repaint.
 */
#include "ui/paint/PaintedShapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace velnora {

GradientBox::GradientBox(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &GradientBox::changed, this, [this] { update(); });
}

void GradientBox::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // Half the rim width is inset so the stroke, centred on the path, stays inside the item.
    const qreal inset = m_rim.alpha() > 0 ? m_rimWidth / 2 : 0;
    const QRectF box = boundingRect().adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    // An empty colour list leaves the box unfilled.
    if (m_colors.size() == 1) {
        painter->fillPath(path, m_colors.first().value<QColor>());
    } else if (m_colors.size() > 1) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(m_colors.size() - 1), m_colors[i].value<QColor>());
        painter->fillPath(path, gradient);
    }
    if (m_rim.alpha() > 0)
        painter->strokePath(path, QPen(m_rim, m_rimWidth));
}

void GradientBox::setColors(const QVariantList& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT changed();
}

void GradientBox::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT changed();
}

void GradientBox::setRim(const QColor& rim)
{
    if (rim == m_rim)
        return;
    m_rim = rim;
    Q_EMIT changed();
}

void GradientBox::setRimWidth(qreal width)
{
    if (qFuzzyCompare(width, m_rimWidth))
        return;
    m_rimWidth = width;
    Q_EMIT changed();
}

GlowDisc::GlowDisc(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &GlowDisc::changed, this, [this] { update(); });
}

void GlowDisc::paint(QPainter* painter)
{
    const QRectF box = boundingRect();
    // The radius is half the shorter side, so on a non-square box the ellipse's far ends lie past
    // the last stop and stay transparent.
    QRadialGradient gradient(box.center(), std::min(box.width(), box.height()) / 2);
    const auto at = [this](qreal alpha) {
        // The colour's own alpha is replaced: 0.26 at the centre, 0.10 halfway out and none at the
        // radius.
        QColor color = m_color;
        color.setAlphaF(float(alpha));
        return color;
    };
    gradient.setColorAt(0, at(0.26));
    gradient.setColorAt(0.5, at(0.10));
    gradient.setColorAt(1, at(0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(box);
}

void GlowDisc::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

} // namespace velnora
