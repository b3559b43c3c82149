#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

namespace velnora {

// A keymap made for one chunk of text: a key of its own for each distinct character, so any
// character types exactly whatever layout the user has.
struct ChunkKeymap {
    QByteArray text;    // XKB keymap source (XKB_KEYMAP_FORMAT_TEXT_V1)
    QList<quint32> keys; // evdev key codes to strike, in order
};

// Control characters other than line feed and tab type nothing.
ChunkKeymap keymapFor(QStringView chunk);

} // namespace velnora
