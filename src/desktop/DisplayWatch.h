#pragma once

#include <QObject>

namespace velnora {

// Tells when the display the service started on goes away, so the service ends with its
// desktop session.
class DisplayWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The display server ended or dropped us. Emitted once.
    void lost();
};

} // namespace velnora
