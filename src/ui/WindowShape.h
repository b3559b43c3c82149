#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRegion>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// Cuts a frameless window down to one rounded item inside it while `enabled` (bound to "no
// compositor runs"): with nothing to blend a see-through window against, what it leaves clear
// would show black, so the window takes the item's outline through the X Shape extension instead.
class WindowShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    using QObject::QObject;
    ~WindowShape() override;

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // A rounded rectangle as whole pixels, every pixel of which the rounded shape covers at least half.
    static QRegion roundedRegion(const QRect& rect, qreal radius);

Q_SIGNALS:
    void targetChanged();
    void radiusChanged();
    void enabledChanged();

private:
    void apply();

    QPointer<QQuickItem> m_target;
    QPointer<QWindow> m_window;
    qreal m_radius = 0;
    bool m_enabled = false;
    QList<QMetaObject::Connection> m_watching;
};

} // namespace velnora
