/*
 * Converts command-line text into stored preference values and back. findConfigKey finds a key by
 * name, ignoring case. parseConfigValue trims the text and dispatches on the key's kind, returning
 * either the value to store or a message refusing it. configText renders a stored value in a
 * spelling parseConfigValue accepts, so a value that is read can be written back.
 */
#include "core/shell/ConfigKeys.h"

#include "core/audio/SoundSources.h"
#include "desktop/Shortcut.h"
#include "text/Languages.h"

namespace velnora {

const ConfigKey* findConfigKey(const QString& name)
{
    // The first match wins, and the pointer is into the static table.
    for (const ConfigKey& key : configKeys())
        if (key.name.compare(name, Qt::CaseInsensitive) == 0)
            return &key;
    return nullptr;
}

std::variant<QVariant, QString> parseConfigValue(const ConfigKey& key, const QString& text)
{
    // Surrounding spaces are ignored: " On " parses as true.
    const QString value = text.trimmed();
    if (key.kind == u"bool") {
        static const QStringList yes{QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("on"), QStringLiteral("1")};
        static const QStringList no{QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("off"), QStringLiteral("0")};
        // Any case of the listed words is accepted, and a bool is stored, not the text.
        if (yes.contains(value, Qt::CaseInsensitive))
            return QVariant(true);
        if (no.contains(value, Qt::CaseInsensitive))
            return QVariant(false);
        return QStringLiteral("%1 takes true or false.").arg(key.name);
    }
    if (key.kind == u"shortcut") {
        // fromDisplay yields either a Shortcut or the text explaining why it refuses.
        const auto shortcut = Shortcut::fromDisplay(value);
        if (const auto* refusal = std::get_if<QString>(&shortcut))
            return *refusal;
        return QVariant::fromValue(std::get<Shortcut>(shortcut));
    }
    if (key.kind == u"language") {
        // Matching ignores case, but the stored code is the list's own spelling.
        for (const Language& language : Languages::all())
            if (language.code.compare(value, Qt::CaseInsensitive) == 0)
                return QVariant(language.code);
        return QStringLiteral("unknown language code \"%1\"; velnora languages lists them.").arg(value);
    }
    if (key.kind == u"microphone") {
        // An empty value and "default" both store an empty string. They are checked before the
        // sound server is asked, so they work without one.
        if (value.isEmpty() || value.compare(defaultMicrophoneWord, Qt::CaseInsensitive) == 0)
            return QVariant(QString());
        const SourceList sources = listSources();
        if (!sources.reachable)
            return QStringLiteral("No sound server answers, so no microphone can be chosen now.");
        for (const SoundSource& microphone : sources.microphones())
            if (microphone.name == value)
                return QVariant(microphone.name);
        return QStringLiteral("no microphone is named \"%1\"; velnora config list shows them.").arg(value);
    }
    // Any remaining kind is matched against its choices, ignoring case, and stored in the choice's
    // spelling: "TOGGLE" becomes "toggle".
    for (const QString& choice : key.choices)
        if (choice.compare(value, Qt::CaseInsensitive) == 0)
            return QVariant(choice);
    return QStringLiteral("%1 takes one of: %2.").arg(key.name, key.choices.join(QStringLiteral(", ")));
}

QString configText(const QVariant& value)
{
    // A Shortcut prints through its own display form. Bools print as true/false, and everything
    // else goes through toString.
    if (value.metaType() == QMetaType::fromType<Shortcut>())
        return value.value<Shortcut>().display();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace velnora
