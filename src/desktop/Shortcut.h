#pragma once

#include "desktop/FnRoleKey.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace velnora {

// Event-flag bits of the modifier keys, as stored in the preferences.
namespace ModifierBits {
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
constexpr quint64 fn = 0x800000;
constexpr quint64 mask = 0x1E0000;
} // namespace ModifierBits

// What a key types on the keyboard layout in use, if anything.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    virtual std::optional<QString> character(qint64 keyCode) const = 0;
};

// The global dictation key: a key code and the modifiers that must be held with it.
struct Shortcut {
    Q_GADGET
    Q_PROPERTY(qint64 keyCode MEMBER keyCode)
    Q_PROPERTY(quint64 modifiers MEMBER modifiers)
    Q_PROPERTY(QString display READ display)
    Q_PROPERTY(bool isFnKey READ isFnKey)

public:
    static constexpr qint64 fnKeyCode = 63;

    qint64 keyCode = fnKeyCode;
    quint64 modifiers = 0;

    bool isFnKey() const { return keyCode == fnKeyCode; }
    // Held alone to dictate, passed on to the focused window, and cancelled by any other key: the
    // fn key, or a right-hand modifier key on its own.
    bool isHeldAlone() const { return isFnKey() || (modifiers == 0 && isLoneModifier(keyCode)); }
    // Right Alt, Right Super and Right Ctrl: modifier keys that may be the shortcut on their own.
    static bool isLoneModifier(qint64 keyCode) { return keyCode == 54 || keyCode == 61 || keyCode == 62; }
    quint64 flags() const { return modifiers; }
    // As GNOME and KDE write a shortcut: "Ctrl+Alt+K", "Super+Space", "Right Alt".
    QString display() const;
    // The shortcut a written name stands for, in the form display() gives (any letter case), or
    // why there is none.
    static std::variant<Shortcut, QString> fromDisplay(const QString& text);

    static QString name(qint64 keyCode);
    static std::optional<QString> character(qint64 keyCode);
    static quint64 normalized(quint64 flags) { return flags & ModifierBits::mask; }

    // The stored form: {"keyCode": integer, "modifiers": unsigned integer}.
    QByteArray toJson() const;
    static std::optional<Shortcut> fromJson(const QByteArray& data);

    // The layout that character(for:) translates through; null means none is known.
    static void setKeyboardLayout(const KeyboardLayout* layout);
    // The key that plays the fn role on the running backend; the real Fn key until told.
    static const FnRoleKey& fnRoleKey();
    static void setFnRoleKey(const FnRoleKey& key);

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

enum class ActivationMode { hold, toggle };

namespace ActivationModes {
const QList<ActivationMode>& all();
QString raw(ActivationMode mode);
QString label(ActivationMode mode);
QString detail(ActivationMode mode);
std::optional<ActivationMode> fromRaw(const QString& raw);
} // namespace ActivationModes

} // namespace velnora
