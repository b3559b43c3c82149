#pragma once

#include "desktop/evdev/EvdevKeyboards.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velnora {

// One open input device, read without blocking as its events arrive. Only key events pass on.
class EvdevDevice final : public QObject {
    Q_OBJECT

public:
    // `onKey(device, code, value)`: value 0 release, 1 press, 2 auto-repeat. `onGone` runs once
    // when the device is unplugged or can no longer be read.
    using KeyHandler = std::function<void(EvdevDevice&, int, int)>;
    using GoneHandler = std::function<void(EvdevDevice&)>;
    static std::unique_ptr<EvdevDevice> open(const QString& node, KeyHandler onKey, GoneHandler onGone);
    ~EvdevDevice() override;

    const QString& node() const { return m_node; }
    // The keys this device holds down, as last seen.
    EvdevKeyBits& down() { return m_down; }
    const EvdevKeyBits& down() const { return m_down; }

private:
    EvdevDevice(QString node, int fd, KeyHandler onKey, GoneHandler onGone);
    void read();

    QString m_node;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    KeyHandler m_onKey;
    GoneHandler m_onGone;
    EvdevKeyBits m_down;
};

} // namespace velnora
