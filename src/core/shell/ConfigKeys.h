#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <variant>

namespace velnora {

// Which live object owns a preference while the service runs.
enum class ConfigOwner { controller, providers, terms, feedback, microphone };

// A preference the command line may read and change, with the values it takes.
struct ConfigKey {
    QString name;        // the preference key, as stored
    QString kind;        // "bool", "language", "choice", "shortcut" or "microphone" (a source's name, empty for the default)
    QStringList choices; // for a choice, every value it takes
    QString fallback;    // what it reads as when never set
    ConfigOwner owner;
    const char* property; // the owner's property that writes it and tells its listeners
};

const QList<ConfigKey>& configKeys();
const ConfigKey* findConfigKey(const QString& name);

// The value to store for `text` (a bool, a string in its canonical spelling, or a Shortcut), or why
// it is refused.
std::variant<QVariant, QString> parseConfigValue(const ConfigKey& key, const QString& text);
// What a stored value reads as on the command line.
QString configText(const QVariant& value);
// The word that stands for the system default microphone on the command line.
inline constexpr QStringView defaultMicrophoneWord = u"default";

} // namespace velnora
