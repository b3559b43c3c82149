#pragma once

#include <QList>
#include <QString>

#include <bitset>

namespace velnora {

// Which key codes an input device reports, as the kernel lists them in sysfs.
using EvdevKeyBits = std::bitset<0x300>; // KEY_CNT

// One input device that reports keys the shortcut may use.
struct EvdevKeyboard {
    QString node;   // e.g. /dev/input/event3
    bool hasFn = false; // reports KEY_FN itself
};

// The keyboards under /dev/input that this user may read, found through sysfs so nothing is
// opened to find them. The roots are settable so tests can stand in a folder of their own.
class EvdevKeyboards {
public:
    struct Roots {
        QString devices = QStringLiteral("/dev/input");
        QString sysfs = QStringLiteral("/sys/class/input");
    };

    static QList<EvdevKeyboard> find(const Roots& roots);

    // sysfs's capabilities/key text: hexadecimal words of the machine's long, most significant first.
    static EvdevKeyBits parseKeyBits(const QByteArray& text);
    // A full keyboard (Esc, digits and the first letter rows), or a device that carries Fn alone,
    // as some laptops put it on a hotkey device of its own.
    static bool counts(const EvdevKeyBits& keys);
};

} // namespace velnora
