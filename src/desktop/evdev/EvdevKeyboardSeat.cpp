/*
 * Checks whether any modifier is held by opening each found keyboard briefly and reading its key
 * state with EVIOCGKEY. This needs no open devices or event handler.
 */
#include "desktop/evdev/EvdevKeyboardSeat.h"

#include <QFile>

#include <linux/input.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velnora {
namespace {

constexpr int modifierKeys[] = {KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_LEFTALT,  KEY_RIGHTALT,
                                KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTMETA, KEY_RIGHTMETA};

} // namespace

EvdevKeyboardSeat::EvdevKeyboardSeat(EvdevKeyboards::Roots roots)
    : m_roots(std::move(roots))
{
}

std::optional<bool> EvdevKeyboardSeat::modifierHeld() const
{
    // Stays nullopt when no keyboard could be opened and read. It becomes false once one could,
    // and true if any readable keyboard holds any of the eight modifier keys.
    std::optional<bool> held;
    for (const EvdevKeyboard& keyboard : EvdevKeyboards::find(m_roots)) {
        const int fd = ::open(QFile::encodeName(keyboard.node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        unsigned char down[KEY_MAX / 8 + 1] = {};
        const bool read = ioctl(fd, EVIOCGKEY(sizeof down), down) >= 0;
        ::close(fd);
        if (!read)
            continue;
        held = held.value_or(false);
        for (const int key : modifierKeys)
            held = *held || ((down[key / 8] >> (key % 8)) & 1);
    }
    return held;
}

} // namespace velnora
