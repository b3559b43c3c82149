#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velnora::KeyNames {

// The names of keys that type nothing readable (space, arrows, function keys, modifier keys, …),
// as GNOME and KDE write them.
std::optional<QString> name(qint64 keyCode);
// The stored key code a name stands for, in any letter case; aliases such as "Enter" included.
std::optional<qint64> keyCode(const QString& name);

// A modifier bit and the name it has before the key, "Ctrl" in "Ctrl+Alt+K".
struct Modifier {
    quint64 bit;
    QString name;
};
// In the order they are written.
const QList<Modifier>& modifiers();
// The modifier bit a written name stands for ("Ctrl", "Control", "Super", "Meta", …).
std::optional<quint64> modifierBit(const QString& name);

} // namespace velnora::KeyNames
