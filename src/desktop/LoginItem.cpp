/*
 * Manages a per-user autostart desktop entry that starts Velnora at login. stateOf() reads the
 * entry and classes it as unavailable, disabled, requiring approval or enabled; refresh() keeps
 * that state and signals changes, and setEnabled() writes or removes the file and then refreshes.
 * The environment (autostart folder, executable, desktop names) comes from Environment::current()
 * or the caller and is held for the object's life. The error of the last setEnabled() is kept as
 * lastError.
 */
#include "desktop/LoginItem.h"

#include "common/PlatformTexts.h"
#include "common/SafeFile.h"
#include "desktop/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace velnora {
namespace {

// The keys of the [Desktop Entry] group, with the string escapes of desktop entries undone.
std::optional<QHash<QString, QString>> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> keys;
    bool inEntry = false, sawEntry = false;
    // Blank and # lines are skipped, group headers switch whether keys are read, and only [Desktop
    // Entry] keys are kept; a repeated key replaces the earlier one.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            sawEntry = sawEntry || inEntry;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals <= 0 drops lines with no '=' or with an empty key name.
        if (!inEntry || equals <= 0)
            continue;
        QString value;
        const QString escaped = line.mid(equals + 1).trimmed();
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            // \s, \n and \t become space, newline and tab; any other escaped character stands for
            // itself, and a trailing lone backslash is kept. Example: a\sb\\c gives "a b\c".
            if (escaped[i] == u'\\' && i + 1 < escaped.size()) {
                const QChar next = escaped[++i];
                value += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
            } else {
                value += escaped[i];
            }
        }
        keys.insert(line.left(equals).trimmed(), value);
    }
    // A file with no [Desktop Entry] group counts as unreadable, not as an empty entry.
    if (!sawEntry)
        return std::nullopt;
    return keys;
}

// The program of an Exec value: its first argument, quoted or not.
QString execProgram(const QString& exec)
{
    QString program;
    if (exec.startsWith(u'"')) {
        // Inside quotes a backslash keeps the next character literally; an unclosed quote takes
        // the rest of the string.
        for (qsizetype i = 1; i < exec.size() && exec[i] != u'"'; ++i)
            program += exec[i] == u'\\' && i + 1 < exec.size() ? exec[++i] : exec[i];
        return program;
    }
    // Unquoted, the program is the first space-separated word.
    return exec.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// An Exec value that starts `program`, quoted when it has characters the format reserves,
// then escaped as a desktop entry string.
QString execValue(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString value = program;
    if (std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); })) {
        value.clear();
        for (QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                value += u'\\';
            value += c;
        }
        value = u'"' + value + u'"';
    }
    // Every backslash is then doubled for the string layer, so a quoted \$ ends up as \\$ in the
    // file.
    return value.replace(u'\\', QStringLiteral("\\\\"));
}

bool isTrue(const QString& value) { return value == QStringLiteral("true"); }

bool isFalse(const QString& value) { return value == QStringLiteral("false"); }

QStringList list(const QString& value) { return value.split(u';', Qt::SkipEmptyParts); }

bool samePath(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath(), canonicalB = QFileInfo(b).canonicalFilePath();
    // Falls back to comparing cleaned paths when a has no canonical path, as for a file that does
    // not exist.
    return !canonicalA.isEmpty() ? canonicalA == canonicalB : QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Whether the folder exists and can be written, or can be made where the nearest existing
// parent is a writable folder.
bool canWriteInto(const QString& directory)
{
    QFileInfo info(directory);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    return info.isDir() && info.isWritable();
}

} // namespace

LoginItem::Environment LoginItem::Environment::current()
{
    Environment environment;
    environment.autostartDirectory =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    environment.executable = stableExecutable(qEnvironmentVariable("APPIMAGE"), QStringLiteral(VELNORA_INSTALLED_BINARY),
                                              QCoreApplication::applicationFilePath());
    // The variable is colon-separated: "ubuntu:GNOME" gives two names, each checked against
    // OnlyShowIn and NotShowIn.
    environment.desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    return environment;
}

QString LoginItem::Environment::stableExecutable(const QString& appImage, const QString& installed, const QString& running)
{
    // Inside an AppImage, its file from APPIMAGE stands for the running program.
    const QString runningNow = QFileInfo(appImage.isEmpty() ? running : appImage).canonicalFilePath();
    const QFileInfo installedCopy(installed);
    // A build started from its build folder still logs in with the installed copy.
    if (appImage.isEmpty() && installedCopy.isFile() && installedCopy.isExecutable())
        return installedCopy.canonicalFilePath();
    // A binary in the temporary folder (an unpacked bundle, a test build) will not be there next login.
    const QString temporary = QFileInfo(QDir::tempPath()).canonicalFilePath();
    // An empty result makes stateOf report unavailable.
    if (runningNow.isEmpty() || runningNow.startsWith(temporary + u'/'))
        return {};
    return runningNow;
}

LoginItem::LoginItem(Environment environment, SettingsOpener* opener, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_opener(opener)
{
    refresh();
}

QString LoginItem::filePath() const { return m_environment.autostartDirectory + u'/' + fileName; }

LoginItem::State LoginItem::stateOf(const Environment& environment)
{
    // A missing file is disabled; a path that exists but is no regular file is unavailable, and
    // setEnabled never writes over it.
    if (environment.executable.isEmpty() || !canWriteInto(environment.autostartDirectory))
        return State::unavailable;
    const QString path = environment.autostartDirectory + u'/' + fileName;
    const QFileInfo info(path);
    if (!info.exists())
        return State::disabled;
    if (!info.isFile())
        return State::unavailable;
    const auto entry = readEntry(path);
    // An entry that is not an Application or launches another program counts as disabled, so
    // enabling writes over it.
    if (!entry || entry->value(QStringLiteral("Type")) != QStringLiteral("Application")
        || !samePath(execProgram(entry->value(QStringLiteral("Exec"))), environment.executable))
        return State::disabled;
    const auto shownIn = [&](const QString& key) {
        const QStringList names = list(entry->value(key));
        return std::any_of(environment.desktops.begin(), environment.desktops.end(),
                           [&](const QString& desktop) { return names.contains(desktop, Qt::CaseInsensitive); });
    };
    // Example: desktops ["KDE"] with OnlyShowIn=GNOME is excluded, as with NotShowIn=KDE; an
    // OnlyShowIn key with an empty value excludes every desktop.
    const bool excluded = (entry->contains(QStringLiteral("OnlyShowIn")) && !shownIn(QStringLiteral("OnlyShowIn")))
        || shownIn(QStringLiteral("NotShowIn"));
    // An entry of ours that the desktop hid, switched off or limited to other desktops is left
    // alone and reported as needing approval.
    if (isTrue(entry->value(QStringLiteral("Hidden"))) || isFalse(entry->value(QStringLiteral("X-GNOME-Autostart-enabled")))
        || excluded)
        return State::requiresApproval;
    return State::enabled;
}

void LoginItem::refresh()
{
    const State state = stateOf(m_environment);
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void LoginItem::setEnabled(bool on)
{
    // Cleared first so a successful call leaves no stale error.
    setLastError(std::nullopt);
    const State before = stateOf(m_environment);
    // Enabling from requiresApproval or enabled writes nothing; only unavailable reports why.
    if (on && before == State::unavailable) {
        setLastError(m_environment.executable.isEmpty()
                         ? QStringLiteral("Velnora has no permanent location to start from.")
                         : QStringLiteral("The folder %1 cannot be written.").arg(m_environment.autostartDirectory));
    } else if (on && before == State::disabled) {
        // An entry the desktop switched off stays the user's choice; it is not overwritten.
        QDir().mkpath(m_environment.autostartDirectory);
        const QString contents = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velnora\n"
                                                "Comment=Push-to-talk dictation\nExec=%1\nIcon=com.kestu.velnora\nTerminal=false\n"
                                                "X-GNOME-Autostart-enabled=true\n")
                                     .arg(execValue(m_environment.executable));
        // SafeFile::write returns failure text, which becomes lastError.
        if (const auto failure = SafeFile::write(filePath(), contents.toUtf8()))
            setLastError(*failure);
    } else if (!on && QFileInfo(filePath()).isFile()) {
        QFile file(filePath());
        if (!file.remove())
            setLastError(file.errorString());
    }
    // Re-reads the file so the state reflects what was actually written or removed.
    refresh();
}

void LoginItem::openLoginItemsSettings()
{
    if (m_opener)
        m_opener->openLoginItems();
}

std::optional<QString> LoginItem::message(State state)
{
    // Only the two states the user must act on have a message; only requiresApproval also gets an
    // action title.
    switch (state) {
    case State::requiresApproval:
        return PlatformTexts::loginItemSwitchedOff.toString();
    case State::unavailable:
        return PlatformTexts::loginItemUnavailable.toString();
    case State::enabled:
    case State::disabled:
        break;
    }
    return std::nullopt;
}

std::optional<QString> LoginItem::actionTitle(State state)
{
    if (state == State::requiresApproval)
        return PlatformTexts::openStartupSettings.toString();
    return std::nullopt;
}

void LoginItem::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace velnora
