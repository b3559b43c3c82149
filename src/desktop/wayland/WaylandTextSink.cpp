#include "desktop/wayland/WaylandTextSink.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "desktop/EventWait.h"
#include "desktop/wayland/WaylandConnection.h"
#include "desktop/wayland/WaylandKeymap.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velnora {
namespace {

// The keymap goes to the compositor as a file it maps: an anonymous one, sealed at its size.
int keymapFile(const QByteArray& text)
{
    const int fd = memfd_create("velnora-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // The size the compositor maps includes the terminating NUL.
    const qsizetype size = text.size() + 1;
    if (write(fd, text.constData(), size_t(size)) != size) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    return fd;
}

} // namespace

WaylandTextSink::WaylandTextSink(QByteArray displayName)
    : WaylandTextSink(std::move(displayName), Clock::system())
{
}

WaylandTextSink::WaylandTextSink(QByteArray displayName, Clock& clock)
    : m_displayName(std::move(displayName))
    , m_waitClock(clock)
{
    m_clock.start();
}

WaylandTextSink::~WaylandTextSink() { disconnect(); }

bool WaylandTextSink::isTrusted() const
{
    if (m_connection && !m_connection->isBroken())
        return true;
    const auto probe = WaylandConnection::open(m_displayName);
    return probe && probe->virtualKeyboards() && probe->seat();
}

bool WaylandTextSink::ensureConnected()
{
    if (m_connection && !m_connection->isBroken())
        return true;
    disconnect();
    m_connection = WaylandConnection::open(m_displayName);
    if (!m_connection || !m_connection->virtualKeyboards() || !m_connection->seat()) {
        log::error(QStringLiteral("Typing needs a Wayland compositor that offers the virtual keyboard."));
        m_connection.reset();
        return false;
    }
    m_keyboardIsNew = !m_connection->seatHasKeyboard();
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_connection->virtualKeyboards(),
                                                                          m_connection->seat());
    return true;
}

// Keys sent before a window has bound the seat's keyboard never reach it, and nothing tells:
// the first take after start was lost whole on a seat without a keyboard. So the keyboard is
// announced with its first keymap, and the first keys wait until the seat shows it and the
// windows have had their turn.
void WaylandTextSink::awaitNewKeyboard()
{
    m_keyboardIsNew = false;
    for (int roundtrip = 0; roundtrip < 10 && !m_connection->seatHasKeyboard(); ++roundtrip) {
        if (wl_display_roundtrip(m_connection->display()) < 0)
            return;
    }
    if (!m_connection->seatHasKeyboard())
        log::error(QStringLiteral("The compositor shows no keyboard for Velnora's keys; typing goes on."));
    waitRunningEvents(m_waitClock, newKeyboardSettle, [] { return false; });
}

void WaylandTextSink::disconnect()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    m_keyboard = nullptr;
    m_connection.reset();
}

bool WaylandTextSink::post(QStringView chunk)
{
    if (!ensureConnected())
        return false;
    const ChunkKeymap keymap = keymapFor(chunk);
    if (keymap.keys.isEmpty())
        return true;
    const int fd = keymapFile(keymap.text);
    if (fd < 0) {
        log::error(QStringLiteral("The keymap for typing could not be written."));
        return false;
    }
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(keymap.text.size() + 1));
    close(fd);
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    if (m_keyboardIsNew)
        awaitNewKeyboard();
    for (const quint32 key : keymap.keys) {
        const auto time = uint32_t(m_clock.elapsed());
        zwp_virtual_keyboard_v1_key(m_keyboard, time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(m_keyboard, time, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    // Back from the compositor: every key is delivered, or the connection says why not.
    const bool delivered = wl_display_roundtrip(m_connection->display()) >= 0 && !m_connection->isBroken();
    if (!delivered)
        log::error(QStringLiteral("The compositor refused the virtual keyboard's keys."));
    return delivered;
}

} // namespace velnora
