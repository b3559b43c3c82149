/*
 * Turns the dictation shortcut into display text and back, and into its stored JSON form. It uses
 * a keyboard layout and an fn-role key that the static setters keep in file-scope state shared by
 * every Shortcut. ActivationModes maps each mode to its stored string and its labels.
 */
#include "desktop/Shortcut.h"

#include "desktop/EvdevKeyCodes.h"
#include "desktop/KeyNames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <cmath>

namespace velnora {
namespace {

// Not owned: the caller keeps the layout alive until it replaces it. Loads and stores are atomic.
std::atomic<const KeyboardLayout*> currentLayout{nullptr};
FnRoleKey currentFnRoleKey = FnRoleKeys::fn;

// A JSON number that is a whole number within [minimum, 2^53], or nothing.
std::optional<double> wholeNumber(const QJsonValue& value, double minimum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 2^53 is the largest bound below which every whole number is exact in a double. NaN fails the
    // floor test; infinities fail the range test.
    if (std::floor(number) != number || number < minimum || number > 9007199254740992.0)
        return std::nullopt;
    return number;
}

} // namespace

QString Shortcut::display() const
{
    // The fn key shows the role key's name alone; any modifier bits are ignored.
    if (isFnKey())
        return currentFnRoleKey.name.toString();
    QStringList parts;
    // Names follow the order of KeyNames::modifiers, not the order the bits were set in.
    for (const KeyNames::Modifier& modifier : KeyNames::modifiers())
        if (modifiers & modifier.bit)
            parts.append(modifier.name);
    parts.append(name(keyCode));
    return parts.join(u'+');
}

std::variant<Shortcut, QString> Shortcut::fromDisplay(const QString& text)
{
    const QString written = text.trimmed();
    // The last "+" joins the key, unless the key is "+" itself.
    const qsizetype join = written.endsWith(QStringLiteral("++")) ? written.size() - 2 : written.lastIndexOf(u'+');
    const QString keyName = written.mid(join + 1).trimmed();
    quint64 bits = 0;
    // A join of 0 (leading "+") or -1 (no "+") leaves no modifier text to read.
    if (join > 0) {
        for (const QString& part : written.left(join).split(u'+')) {
            const auto bit = KeyNames::modifierBit(part.trimmed());
            if (!bit)
                return QStringLiteral("unknown modifier \"%1\"; modifiers are Ctrl, Alt, Shift and Super.").arg(part.trimmed());
            bits |= *bit;
        }
    }
    const auto withModifiers = [bits](qint64 keyCode) -> std::variant<Shortcut, QString> {
        // Codes 54 to 62 are the modifier keys. Only fn and codes 54, 61 and 62 pass, and only
        // with no modifiers, so "Shift+fn" is refused.
        const bool modifierKey = keyCode == fnKeyCode || (keyCode >= 54 && keyCode <= 62);
        if (modifierKey && !(bits == 0 && (keyCode == fnKeyCode || isLoneModifier(keyCode))))
            return QStringLiteral("%1 cannot be the shortcut this way: of the modifier keys only Right Alt, Right Super, "
                                  "Right Ctrl and fn can be it, each held alone.")
                .arg(Shortcut{keyCode, bits}.display());
        return Shortcut{keyCode, bits};
    };
    // Both the current role key's name and plain "fn" read as the fn key.
    if (keyName.compare(currentFnRoleKey.name, Qt::CaseInsensitive) == 0 || keyName.compare(u"fn", Qt::CaseInsensitive) == 0)
        return withModifiers(fnKeyCode);
    if (const auto named = KeyNames::keyCode(keyName))
        return withModifiers(*named);
    // Falls back to the layout: the first code below 128 whose character matches and that has an
    // evdev code wins. With no layout set, nothing matches.
    for (qint64 keyCode = 0; keyCode < 128; ++keyCode) {
        const auto typed = character(keyCode);
        if (typed && typed->compare(keyName, Qt::CaseInsensitive) == 0 && EvdevKeyCodes::toEvdev(keyCode))
            return withModifiers(keyCode);
    }
    bool isNumber = false;
    // Reads back the "Key N" form that name() writes. Text that is not a number leaves isNumber
    // false.
    const qint64 numbered = keyName.startsWith(QStringLiteral("Key "), Qt::CaseInsensitive) ? keyName.mid(4).toLongLong(&isNumber) : -1;
    if (isNumber && EvdevKeyCodes::toEvdev(numbered))
        return withModifiers(numbered);
    return QStringLiteral("unknown key \"%1\"; write a shortcut as Ctrl+Alt+K, Super+Space, F9 or Right Alt.").arg(keyName);
}

QString Shortcut::name(qint64 keyCode)
{
    if (const auto special = KeyNames::name(keyCode))
        return *special;
    if (const auto typed = character(keyCode))
        return typed->toUpper();
    return QStringLiteral("Key ") + QString::number(keyCode);
}

std::optional<QString> Shortcut::character(qint64 keyCode)
{
    const KeyboardLayout* layout = currentLayout.load();
    if (!layout)
        return std::nullopt;
    const auto text = layout->character(keyCode);
    if (!text || text->isEmpty())
        return std::nullopt;
    // At most four UTF-16 units are kept.
    return text->left(4);
}

void Shortcut::setKeyboardLayout(const KeyboardLayout* layout) { currentLayout.store(layout); }

const FnRoleKey& Shortcut::fnRoleKey() { return currentFnRoleKey; }

void Shortcut::setFnRoleKey(const FnRoleKey& key) { currentFnRoleKey = key; }

QByteArray Shortcut::toJson() const
{
    // Both values go through double, exact up to the 2^53 bound that fromJson accepts.
    const QJsonObject object{{QStringLiteral("keyCode"), double(keyCode)}, {QStringLiteral("modifiers"), double(modifiers)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Shortcut> Shortcut::fromJson(const QByteArray& data)
{
    // Invalid JSON or a non-object gives an empty object. Its missing values fail wholeNumber, so
    // the result is nothing.
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    // A keyCode may be negative, down to -2^53; modifiers must be zero or more.
    const auto keyCode = wholeNumber(object.value(QStringLiteral("keyCode")), -9007199254740992.0);
    const auto modifiers = wholeNumber(object.value(QStringLiteral("modifiers")), 0);
    if (!keyCode || !modifiers)
        return std::nullopt;
    return Shortcut{qint64(*keyCode), quint64(*modifiers)};
}

namespace ActivationModes {

const QList<ActivationMode>& all()
{
    static const QList<ActivationMode> modes = {ActivationMode::hold, ActivationMode::toggle};
    return modes;
}

// Every mode other than hold maps to "toggle".
QString raw(ActivationMode mode) { return mode == ActivationMode::hold ? QStringLiteral("hold") : QStringLiteral("toggle"); }

QString label(ActivationMode mode)
{
    return mode == ActivationMode::hold ? QStringLiteral("Hold to talk") : QStringLiteral("Press to start / stop");
}

QString detail(ActivationMode mode)
{
    return mode == ActivationMode::hold ? QStringLiteral("Recording lasts exactly as long as you hold the key.")
                                        : QStringLiteral("Tap once to begin, tap again when you are done.");
}

std::optional<ActivationMode> fromRaw(const QString& raw)
{
    // The match is exact and case-sensitive; any other string gives nothing.
    if (raw == u"hold")
        return ActivationMode::hold;
    if (raw == u"toggle")
        return ActivationMode::toggle;
    return std::nullopt;
}

} // namespace ActivationModes
} // namespace velnora
