#pragma once

#include "desktop/KeyboardBackend.h"
#include "desktop/evdev/EvdevKeyboards.h"

#include <QFileSystemWatcher>
#include <QObject>

#include <memory>
#include <vector>

namespace velnora {

class EvdevDevice;

// Observes the keyboards under /dev/input straight from the kernel, which needs read access to
// them (the `input` group) but no display server: it works on any Wayland compositor. It reads
// key codes only, never grabs, so nothing is swallowed, and opens the devices only once a tap
// asks for keys. Where a keyboard reports the real Fn key, that key plays the fn role.
class EvdevKeyboardBackend final : public QObject, public KeyboardBackend {
    Q_OBJECT

public:
    explicit EvdevKeyboardBackend(EvdevKeyboards::Roots roots = {}, QObject* parent = nullptr);
    ~EvdevKeyboardBackend() override;

    bool isTrusted() const override;
    bool createTap(Handler handler) override;
    bool isEnabled() const override;
    void enable() override;
    void watch(const Shortcut& shortcut) override;
    FnRoleKey fnRoleKey() const override;
    bool isKeyDown(qint64 keyCode) const override;
    quint64 currentFlags() const override;

private:
    // Opens the keyboards not open yet; plugged-in ones arrive through the folder watcher.
    void openNew();
    void handleKey(EvdevDevice& device, int code, int value);
    void dropDevice(EvdevDevice* device);
    void deliver(const Event& event);
    EvdevKeyBits down() const;
    quint64 flagsOf(const EvdevKeyBits& keys) const;

    EvdevKeyboards::Roots m_roots;
    bool m_hasFn = false;
    Handler m_handler;
    std::vector<std::unique_ptr<EvdevDevice>> m_devices;
    QFileSystemWatcher m_folder;
};

} // namespace velnora
