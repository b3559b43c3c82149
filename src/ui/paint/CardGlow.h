#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The light around a floating card: a conic sweep of colours turned by `angle`, showing only in a
// soft band around the card's outline, with the card's dark shadow under it. Qt Quick's software
// renderer has no blur or masks, so both are painted here. The card's own shape stays clear, so
// the glow may lie over the card's background; its rim hides where light inside the card is clipped.
class CardGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY changed)
    Q_PROPERTY(QSizeF card READ card WRITE setCard NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    // How far beyond the card the light and shadow fade out.
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY changed)
    // The card's own colour, which covers what lies under its outermost `edge` points and thins
    // out over as many again, so light drawn inside the card fades towards its rim.
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY changed)
    Q_PROPERTY(qreal edge READ edge WRITE setEdge NOTIFY changed)

public:
    explicit CardGlow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    const QVariantList& colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    qreal angle() const { return m_angle; }
    void setAngle(qreal angle);
    QSizeF card() const { return m_card; }
    void setCard(QSizeF card);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);
    QColor fill() const { return m_fill; }
    void setFill(const QColor& fill);
    qreal edge() const { return m_edge; }
    void setEdge(qreal edge);

Q_SIGNALS:
    void changed();

private:
    // The band's alpha and the shadow, made again only when the geometry changes.
    void prepare(QSize size);

    QVariantList m_colors;
    qreal m_angle = 0;
    QSizeF m_card;
    qreal m_radius = 0;
    qreal m_spread = 40;
    QColor m_fill = Qt::transparent;
    qreal m_edge = 0;
    QImage m_band;
    QImage m_rim;
    QImage m_shadow;
    QImage m_light;
    bool m_stale = true;
};

} // namespace velnora
