/*
 * Reads every readable keyboard node through an EvdevDevice each and turns raw kernel key codes
 * into the backend's Events. createTap stores the handler and opens the devices. After that, the
 * folder watcher opens newly appearing nodes while a handler is set. Each device keeps its own
 * held-key bits, and down() ORs them together, so the modifier flags cover all keyboards at once.
 * A device that goes away releases its held keys before it is dropped.
 */
#include "desktop/evdev/EvdevKeyboardBackend.h"

#include "common/Log.h"
#include "desktop/EvdevKeyCodes.h"
#include "desktop/evdev/EvdevDevice.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace velnora {
namespace {

struct ModifierKeys {
    int left;
    int right;
    quint64 bit;
};
constexpr ModifierKeys modifierKeys[] = {
    {KEY_LEFTSHIFT, KEY_RIGHTSHIFT, ModifierBits::shift},
    {KEY_LEFTCTRL, KEY_RIGHTCTRL, ModifierBits::control},
    {KEY_LEFTALT, KEY_RIGHTALT, ModifierBits::option},
    {KEY_LEFTMETA, KEY_RIGHTMETA, ModifierBits::command},
};

bool isModifierKey(int code)
{
    return std::any_of(std::begin(modifierKeys), std::end(modifierKeys),
                       [code](const ModifierKeys& keys) { return code == keys.left || code == keys.right; });
}

} // namespace

EvdevKeyboardBackend::EvdevKeyboardBackend(EvdevKeyboards::Roots roots, QObject* parent)
    : QObject(parent)
    , m_roots(std::move(roots))
{
    const QList<EvdevKeyboard> keyboards = EvdevKeyboards::find(m_roots);
    // Decided once here, so a keyboard with an Fn key plugged in later does not change which key
    // plays the fn role.
    m_hasFn = std::any_of(keyboards.begin(), keyboards.end(), [](const EvdevKeyboard& keyboard) { return keyboard.hasFn; });
    connect(&m_folder, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_handler)
            openNew();
    });
}

EvdevKeyboardBackend::~EvdevKeyboardBackend() = default;

// Scans the folder again on each call. True as soon as one readable node passes the keyboard test.
bool EvdevKeyboardBackend::isTrusted() const { return !EvdevKeyboards::find(m_roots).isEmpty(); }

bool EvdevKeyboardBackend::createTap(Handler handler)
{
    m_handler = std::move(handler);
    openNew();
    // On failure the handler is cleared, so the folder watcher and enable() open nothing
    // afterwards.
    if (m_devices.empty()) {
        m_handler = {};
        log::error(QStringLiteral("No keyboard under %1 can be read.").arg(m_roots.devices));
        return false;
    }
    // Guards against adding the same path twice when createTap is called again.
    if (!m_folder.directories().contains(m_roots.devices))
        m_folder.addPath(m_roots.devices);
    return true;
}

bool EvdevKeyboardBackend::isEnabled() const { return m_handler && !m_devices.empty(); }

void EvdevKeyboardBackend::enable()
{
    if (m_handler)
        openNew();
}

// Nothing is grabbed, so the shortcut needs nothing of the devices.
void EvdevKeyboardBackend::watch(const Shortcut&) {}

FnRoleKey EvdevKeyboardBackend::fnRoleKey() const { return m_hasFn ? FnRoleKeys::fn : FnRoleKeys::rightCtrl; }

bool EvdevKeyboardBackend::isKeyDown(qint64 keyCode) const
{
    // The fn key code maps to the key playing the fn role: the real Fn key, or right Ctrl when no
    // keyboard has one. Codes that cannot be mapped, or that fall past the key bit set, read as
    // not down.
    const auto code = keyCode == Shortcut::fnKeyCode ? std::optional<int>(fnRoleKey().evdevCode)
                                                     : EvdevKeyCodes::toEvdev(keyCode);
    return code && size_t(*code) < EvdevKeyBits().size() && down()[*code];
}

quint64 EvdevKeyboardBackend::currentFlags() const { return flagsOf(down()); }

void EvdevKeyboardBackend::openNew()
{
    for (const EvdevKeyboard& keyboard : EvdevKeyboards::find(m_roots)) {
        // Nodes that are already open are skipped, so repeated folder changes never open a
        // keyboard twice.
        const bool open = std::any_of(m_devices.begin(), m_devices.end(),
                                      [&](const auto& device) { return device->node() == keyboard.node; });
        if (open)
            continue;
        auto device = EvdevDevice::open(
            keyboard.node, [this](EvdevDevice& from, int code, int value) { handleKey(from, code, value); },
            [this](EvdevDevice& gone) { dropDevice(&gone); });
        if (device)
            m_devices.push_back(std::move(device));
    }
}

void EvdevKeyboardBackend::handleKey(EvdevDevice& device, int code, int value)
{
    const bool press = value != 0;
    // A press counts as a repeat when the kernel says so (value 2), or when this device already
    // marked the key down, for example a key held when the device was opened and read through
    // EVIOCGKEY.
    const bool repeat = value == 2 || (press && device.down()[code]);
    device.down()[code] = press;
    const quint64 flags = flagsOf(down());
    // Checked before the modifier test. When right Ctrl plays fn, it is reported as fnKeyCode, and
    // flagsOf sets both the control and the fn bits for it.
    if (code == fnRoleKey().evdevCode) {
        if (!repeat)
            deliver({EventType::FlagsChanged, Shortcut::fnKeyCode, flags, false, press});
        return;
    }
    // Key codes with no mapping are delivered as -1.
    const qint64 keyCode = EvdevKeyCodes::fromEvdev(code).value_or(-1);
    if (isModifierKey(code)) {
        if (!repeat)
            deliver({EventType::FlagsChanged, keyCode, flags, false, press});
        return;
    }
    deliver({press ? EventType::KeyDown : EventType::KeyUp, keyCode, flags, repeat});
}

// An unplugged keyboard lets go of whatever it held, so a take it was holding ends.
void EvdevKeyboardBackend::dropDevice(EvdevDevice* device)
{
    const auto found = std::find_if(m_devices.begin(), m_devices.end(), [device](const auto& each) { return each.get() == device; });
    if (found == m_devices.end())
        return;
    // The device is taken out of m_devices first, so the releases below compute flags from the
    // keyboards that remain.
    std::unique_ptr<EvdevDevice> gone = std::move(*found);
    m_devices.erase(found);
    log::info(QStringLiteral("Keyboard %1 went away.").arg(gone->node()));
    for (size_t code = 0; code < gone->down().size(); ++code) {
        if (gone->down()[code])
            handleKey(*gone, int(code), 0);
    }
    // This runs from inside the device's own read(), so deletion waits for the event loop.
    // release() hands ownership to that deferred delete.
    gone->deleteLater();
    gone.release();
    // SourceDisabled is sent only when the last keyboard is gone.
    if (m_devices.empty())
        deliver({EventType::SourceDisabled});
}

void EvdevKeyboardBackend::deliver(const Event& event)
{
    // The handler is called on a copy, so it keeps running even if m_handler is replaced during
    // the call.
    if (const Handler handler = m_handler)
        handler(event);
}

EvdevKeyBits EvdevKeyboardBackend::down() const
{
    EvdevKeyBits keys;
    for (const auto& device : m_devices)
        keys |= device->down();
    return keys;
}

quint64 EvdevKeyboardBackend::flagsOf(const EvdevKeyBits& keys) const
{
    quint64 flags = 0;
    for (const ModifierKeys& modifier : modifierKeys) {
        if (keys[modifier.left] || keys[modifier.right])
            flags |= modifier.bit;
    }
    // For example, left Shift plus right Alt held on any keyboards gives shift | option, with no
    // fn bit.
    if (keys[fnRoleKey().evdevCode])
        flags |= ModifierBits::fn;
    return flags;
}

} // namespace velnora
