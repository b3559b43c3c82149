#include "desktop/Shortcut.h"

#include "desktop/KeyNames.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>

namespace velnora {
namespace {

std::atomic<const KeyboardLayout*> currentLayout{nullptr};
FnRoleKey currentFnRoleKey = FnRoleKeys::fn;

// A JSON number that is a whole number within [minimum, 2^53], or nothing.
std::optional<double> wholeNumber(const QJsonValue& value, double minimum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < minimum || number > 9007199254740992.0)
        return std::nullopt;
    return number;
}

} // namespace

QString Shortcut::display() const
{
    if (isFnKey())
        return currentFnRoleKey.name.toString();
    QString text;
    if (modifiers & ModifierBits::control)
        text += QStringLiteral("⌃");
    if (modifiers & ModifierBits::option)
        text += QStringLiteral("⌥");
    if (modifiers & ModifierBits::shift)
        text += QStringLiteral("⇧");
    if (modifiers & ModifierBits::command)
        text += QStringLiteral("⌘");
    return text + name(keyCode);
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
    return text->left(4);
}

void Shortcut::setKeyboardLayout(const KeyboardLayout* layout) { currentLayout.store(layout); }

const FnRoleKey& Shortcut::fnRoleKey() { return currentFnRoleKey; }

void Shortcut::setFnRoleKey(const FnRoleKey& key) { currentFnRoleKey = key; }

QByteArray Shortcut::toJson() const
{
    const QJsonObject object{{QStringLiteral("keyCode"), double(keyCode)}, {QStringLiteral("modifiers"), double(modifiers)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Shortcut> Shortcut::fromJson(const QByteArray& data)
{
    const QJsonObject object = QJsonDocument::fromJson(data).object();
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
    if (raw == u"hold")
        return ActivationMode::hold;
    if (raw == u"toggle")
        return ActivationMode::toggle;
    return std::nullopt;
}

} // namespace ActivationModes
} // namespace velnora
