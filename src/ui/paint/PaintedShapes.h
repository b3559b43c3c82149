#pragma once

#include <QColor>
#include <QVariantList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// A rounded box filled with a gradient from its top-left to its bottom-right corner, which
// Qt Quick's own rectangles cannot draw, with an optional rim.
class GradientBox : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor rim READ rim WRITE setRim NOTIFY changed)
    Q_PROPERTY(qreal rimWidth READ rimWidth WRITE setRimWidth NOTIFY changed)

public:
    explicit GradientBox(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    const QVariantList& colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor rim() const { return m_rim; }
    void setRim(const QColor& rim);
    qreal rimWidth() const { return m_rimWidth; }
    void setRimWidth(qreal width);

Q_SIGNALS:
    void changed();

private:
    QVariantList m_colors;
    qreal m_radius = 0;
    QColor m_rim = Qt::transparent;
    qreal m_rimWidth = 1;
};

// A soft disc of light: the colour at 26 % in the middle, 10 % half-way, gone at the edge.
class GlowDisc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit GlowDisc(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void changed();

private:
    QColor m_color = Qt::white;
};

} // namespace velnora
