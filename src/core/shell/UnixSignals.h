#pragma once

#include <QObject>

class QSocketNotifier;

namespace velnora {

// Turns SIGINT and SIGTERM into a Qt signal on the main thread, so the service can
// leave its event loop and clean up instead of dying mid-take.
class UnixSignals : public QObject {
    Q_OBJECT

public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velnora
