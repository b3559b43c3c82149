/*
 * Keeps a window's mask equal to a rounded rectangle over one target item. A change of target,
 * radius or enabled state, and any move or resize of the target or of its parent at the time it
 * was set, runs apply. apply maps the target's box to scene coordinates and sets the mask from
 * roundedRegion. Disabling the shape, losing the window or moving to another window clears the
 * mask on the window it was set on.
 */
#include "ui/WindowShape.h"

#include <QQuickWindow>

#include <cmath>

namespace velnora {

WindowShape::~WindowShape()
{
    // An empty QRegion removes the mask, so a window that outlives this object is not left cut
    // down.
    if (m_window && m_enabled)
        m_window->setMask(QRegion());
}

void WindowShape::setTarget(QQuickItem* target)
{
    if (target == m_target)
        return;
    // Connections to the old target and its parent are dropped first, so a former target's moves
    // no longer reshape the window.
    for (const auto& connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    m_target = target;
    if (target) {
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
            m_watching << connect(target, signal, this, &WindowShape::apply);
        m_watching << connect(target, &QQuickItem::windowChanged, this, &WindowShape::apply);
        // The parent's move moves the target in the window too.
        if (QQuickItem* parent = target->parentItem())
            for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
                m_watching << connect(parent, signal, this, &WindowShape::apply);
    }
    Q_EMIT targetChanged();
    apply();
}

void WindowShape::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    apply();
}

void WindowShape::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    apply();
}

QRegion WindowShape::roundedRegion(const QRect& rect, qreal radius)
{
    // The radius is capped at half the shorter side: a 40x20 rect with radius 30 gets radius 10.
    radius = std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
    QRegion region;
    // One band of rows per pixel row of the corners, the straight middle as one rectangle.
    const int corner = int(std::ceil(radius));
    for (int row = 0; row < corner; ++row) {
        // dy is the distance from the arc's centre to the middle of this row. For radius 4, row 0
        // has dy 3.5 and sqrt(16 - 12.25) = 1.94, so the inset is round(2.06) = 2 pixels from each
        // side.
        const qreal dy = radius - (row + 0.5);
        const int inset = dy > 0 ? int(std::lround(radius - std::sqrt(std::max(0.0, radius * radius - dy * dy)))) : 0;
        const QRect line(rect.left() + inset, 0, rect.width() - 2 * inset, 1);
        region += line.translated(0, rect.top() + row);
        // bottom() is the last pixel row, so bottom() - row mirrors the top row and each inset is
        // used at both ends.
        region += line.translated(0, rect.bottom() - row);
    }
    // With a radius of 0, corner is 0, the loop adds nothing and this rectangle is the whole rect.
    region += QRect(rect.left(), rect.top() + corner, rect.width(), rect.height() - 2 * corner);
    return region;
}

void WindowShape::apply()
{
    QWindow* window = m_target ? m_target->window() : nullptr;
    if (m_window && m_window != window)
        m_window->setMask(QRegion());
    m_window = window;
    if (!window)
        return;
    if (!m_enabled) {
        window->setMask(QRegion());
        return;
    }
    // The target's place without its own scale or shift, which only animate it in and out.
    const QRectF box(m_target->x(), m_target->y(), m_target->width(), m_target->height());
    QQuickItem* parent = m_target->parentItem();
    // toAlignedRect rounds outward to whole pixels, so a fractional edge never cuts the item.
    const QRect area = (parent ? parent->mapRectToScene(box) : box).toAlignedRect();
    window->setMask(roundedRegion(area, m_radius));
}

} // namespace velnora
