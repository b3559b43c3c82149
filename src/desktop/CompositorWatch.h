#pragma once

#include <QObject>

namespace velnora {

// Whether a compositing manager draws the screen, followed as one starts and stops. Without one
// a window cannot be see-through: what it leaves clear shows black, so it is shaped instead.
class CompositorWatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    using QObject::QObject;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void activeChanged();
};

} // namespace velnora
