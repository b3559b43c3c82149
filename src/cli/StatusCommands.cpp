/*
 * Implements `status`, `config` and `last`, asking the running service over the session bus
 * whenever it is up. Without the service, `config` reads and writes the preferences file itself,
 * and loads this session's desktop backends so shortcut keys are named by the local layout.
 * `storedText` gives the file's value, `currentText` prefers the service's answer, and `kindText`
 * describes which values a key accepts.
 */
#include "cli/CommandLine.h"
#include "common/Preferences.h"
#include "core/audio/SoundSources.h"
#include "core/shell/ConfigKeys.h"
#include "core/shell/DictationBus.h"
#include "desktop/DesktopBackendLoader.h"

#include <QScopeGuard>

namespace velnora::cli {
namespace {

// A preference as the settings file holds it, or its default.
QString storedText(const ConfigKey& key)
{
    const Preferences preferences;
    // Shortcuts are stored as JSON data; a missing or unreadable entry shows the display of a
    // default `Shortcut{}`.
    if (key.kind == u"shortcut") {
        const auto data = preferences.dataValue(key.name);
        return (data ? Shortcut::fromJson(*data) : std::nullopt).value_or(Shortcut{}).display();
    }
    if (key.kind == u"bool") {
        const auto value = preferences.boolValue(key.name);
        // A missing boolean shows the key's fallback text rather than false.
        return value ? configText(*value) : key.fallback;
    }
    return preferences.stringValue(key.name).value_or(key.fallback);
}

QString currentText(const ConfigKey& key, bool running)
{
    QString value;
    // A non-empty result from `callDictationBus` is a failure. So the file's value is used both
    // when the service is not running and when the call fails.
    if (!running || callDictationBus(QStringLiteral("GetPreference"), &value, {key.name}))
        value = storedText(key);
    // The system default microphone is stored as nothing.
    if (key.kind == u"microphone" && value.isEmpty())
        return defaultMicrophoneWord.toString();
    return value;
}

QString kindText(const ConfigKey& key)
{
    if (key.kind == u"choice")
        return key.choices.join(u'|');
    if (key.kind == u"microphone") {
        // The sound server is asked on each call, so the list matches the microphones present at
        // that moment.
        const SourceList sources = listSources();
        if (!sources.reachable)
            return defaultMicrophoneWord.toString() + QStringLiteral("; no sound server answers");
        QStringList names{defaultMicrophoneWord.toString()};
        for (const SoundSource& microphone : sources.microphones())
            names << microphone.name;
        return names.join(u'|');
    }
    if (key.kind == u"shortcut")
        return QStringLiteral("a shortcut such as Ctrl+Alt+K, Super+Space or Right Alt");
    // Any kind not matched above is described as a language code.
    return key.kind == u"bool" ? QStringLiteral("true|false") : QStringLiteral("language code");
}

} // namespace

int status(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    // Not running is reported on standard output, not as an error line, and the exit status is
    // still 1.
    if (!isDictationServiceRunning()) {
        io.out << "running: no" << Qt::endl;
        return 1;
    }
    QString report;
    // The service's `Describe` answer is printed exactly as returned.
    if (const auto failure = callDictationBus(QStringLiteral("Describe"), &report))
        return fail(io, *failure);
    io.out << report;
    io.out.flush();
    return 0;
}

int config(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    const QStringList words = parser.positionalArguments();
    const QString verb = words.value(0);
    const bool running = isDictationServiceRunning();
    // Without the service, the shortcut's keys are named by this session's layout and keyboard.
    const ConfigKey* named = findConfigKey(words.value(1));
    std::optional<DesktopBackends> desktop;
    // Backends are loaded only without the service, and only for `list` or a shortcut key;
    // `nameShortcutKeys` installs their keyboard layout for `Shortcut` to use.
    if (!running && (verb == u"list" || (named && named->kind == u"shortcut"))) {
        desktop = loadDesktopBackends();
        desktop->nameShortcutKeys();
    }
    // The guard clears the keyboard layout on every return, whether or not one was installed.
    const auto forgetLayout = qScopeGuard([] { Shortcut::setKeyboardLayout(nullptr); });
    if (verb == u"list" && words.size() == 1) {
        for (const ConfigKey& key : configKeys())
            io.out << key.name << " = " << currentText(key, running) << "  (" << kindText(key) << ")" << Qt::endl;
        return 0;
    }
    if (!((verb == u"get" && words.size() == 2) || (verb == u"set" && words.size() == 3)))
        return fail(io, QStringLiteral("usage: velnora config get KEY | set KEY VALUE | list"));
    const ConfigKey* key = findConfigKey(words[1]);
    if (!key)
        return fail(io, QStringLiteral("unknown key \"%1\"; velnora config list shows them.").arg(words[1]));
    if (verb == u"get") {
        io.out << currentText(*key, running) << Qt::endl;
        return 0;
    }
    // The running service reads the value with its own keyboard layout, applies it at once and
    // writes it; otherwise the file is written.
    if (running) {
        QString refusal;
        if (const auto failure = callDictationBus(QStringLiteral("SetPreference"), &refusal, {key->name, words[2]}))
            return fail(io, *failure);
        // `SetPreference` answers with refusal text, and an empty answer means the value was
        // accepted.
        return refusal.isEmpty() ? 0 : fail(io, refusal);
    }
    const auto parsed = parseConfigValue(*key, words[2]);
    if (const auto* refusal = std::get_if<QString>(&parsed))
        return fail(io, *refusal);
    const QVariant value = std::get<QVariant>(parsed);
    // Shortcut values are written as JSON, matching how `storedText` reads them back through
    // `dataValue` and `fromJson`.
    const bool isShortcut = value.metaType() == QMetaType::fromType<Shortcut>();
    if (const auto failure = Preferences().setValue(key->name, isShortcut ? QVariant(value.value<Shortcut>().toJson()) : value))
        return fail(io, *failure);
    return 0;
}

int last(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    const QCommandLineOption type(QStringLiteral("type"));
    parser.addOption(type);
    if (!parse(parser, arguments, io))
        return 1;
    if (!parser.positionalArguments().isEmpty())
        return fail(io, QStringLiteral("usage: velnora last [--type]"));
    QString answer;
    // With `--type`, the service types the last transcript itself and answers with an error text,
    // or nothing on success. Without it, the answer is the transcript itself.
    if (const auto failure = callDictationBus(parser.isSet(type) ? QStringLiteral("TypeLastTranscript")
                                                                 : QStringLiteral("LastTranscript"),
                                              &answer))
        return fail(io, *failure);
    if (parser.isSet(type))
        return answer.isEmpty() ? 0 : fail(io, answer);
    // An empty transcript means the service holds none yet, and it is reported as a failure.
    if (answer.isEmpty())
        return fail(io, QStringLiteral("There is no transcript yet: Velnora keeps only the last one, in memory."));
    io.out << answer << Qt::endl;
    return 0;
}

} // namespace velnora::cli
