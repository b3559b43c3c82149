/*
 * Finds keyboards by listing the event* nodes in the device folder. It keeps those this process
 * may read whose sysfs key capabilities pass counts(), and records whether each one has an Fn key.
 */
#include "desktop/evdev/EvdevKeyboards.h"

#include "desktop/EvdevKeyCodes.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace velnora {

QList<EvdevKeyboard> EvdevKeyboards::find(const Roots& roots)
{
    QList<EvdevKeyboard> found;
    const QDir devices(roots.devices);
    for (const QString& name : devices.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString node = devices.filePath(name);
        if (::access(QFile::encodeName(node).constData(), R_OK) != 0)
            continue;
        // For node event3, this reads <sysfs>/event3/device/capabilities/key. A node with no such
        // file is skipped.
        QFile capabilities(QDir(roots.sysfs).filePath(name + QStringLiteral("/device/capabilities/key")));
        if (!capabilities.open(QIODevice::ReadOnly))
            continue;
        const EvdevKeyBits keys = parseKeyBits(capabilities.read(4096));
        if (counts(keys))
            found.append({node, keys[EvdevKeyCodes::fn]});
    }
    return found;
}

EvdevKeyBits EvdevKeyboards::parseKeyBits(const QByteArray& text)
{
    constexpr int wordBits = int(sizeof(long) * 8);
    EvdevKeyBits bits;
    // The words are taken from the last one back, so the last word holds codes 0 to wordBits-1.
    // With 64-bit longs, "1 0" sets only code 64.
    const QList<QByteArray> words = text.trimmed().split(' ');
    for (int index = 0; index < words.size(); ++index) {
        bool ok = false;
        const quint64 word = words[words.size() - 1 - index].toULongLong(&ok, 16);
        // Any word that is not hexadecimal, including the single empty word of an empty file,
        // gives an empty set, which fails counts().
        if (!ok)
            return {};
        for (int bit = 0; bit < wordBits; ++bit) {
            const size_t code = size_t(index) * wordBits + bit;
            if (code < bits.size() && (word >> bit & 1))
                bits.set(code);
        }
    }
    return bits;
}

bool EvdevKeyboards::counts(const EvdevKeyBits& keys)
{
    // KEY_ESC (1) up to KEY_S (31): what a device that types has, and a mouse or a power button lacks.
    for (int code = 1; code <= 31; ++code) {
        // A device lacking any of these keys still counts if it has the Fn key.
        if (!keys[code])
            return keys[EvdevKeyCodes::fn];
    }
    return true;
}

} // namespace velnora
