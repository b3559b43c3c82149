/*
 * Brings up a private headless GNOME Shell for desktop tests and drives it the way a user would.
 * start() checks that the programs are installed, builds the folders and a cleaned environment,
 * and launches two dbus-daemons. It then has startShell() launch gnome-shell, retrying while it
 * hangs, hand the display to bus activation and leave the overview. Only after that does it
 * connect the Accessibility reader to the session bus. accessibility(), addCustomShortcut(),
 * answerShareDialog(), UserKeyboard and TextEditor all rely on a successful start(), because they
 * use its bus, environment and Accessibility object. UserKeyboard sends key codes through a mutter
 * remote-desktop session, and TextEditor finds the editor's focused text field through the same
 * accessibility tree.
 */
#include "GnomeSession.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString mutterRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
// Only GNOME's own portal backends: with others installed beside them (KDE's), xdg-desktop-portal
// 1.16 could hand GNOME one of theirs.
const char* const portalBackends[] = {"gnome.portal", "gnome-shell.portal", "gtk.portal"};
// The files here are copied into the session's own portals folder, which XDG_DESKTOP_PORTAL_DIR
// then points at, so the portal sees only the three backends listed above.
const QString installedPortals = QStringLiteral("/usr/share/xdg-desktop-portal/portals/");
const QString mediaKeysDaemon = QStringLiteral("/usr/libexec/gsd-media-keys");
// A dconf path prefix; addCustomShortcut appends "custom0/" to it for the single shortcut slot it
// writes.
const QString customKeybindings = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// The parent's process id and the name of process `pid`, from /proc.
std::pair<qint64, QByteArray> parentAndName(const QString& pid)
{
    // The stat line looks like "123 (gnome-shell) S 100 …". The name is taken between the first
    // '(' and the last ')' because the name itself may hold spaces or parentheses. After ") " the
    // fields are state then parent, so "S 100 …" gives fields[1] = 100.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that ended between listing /proc and this open gives parent 0, which never matches
    // a running shell's id.
    if (!file.open(QIODevice::ReadOnly))
        return {0, {}};
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return {0, {}};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return {fields.size() > 1 ? fields[1].toLongLong() : 0, stat.mid(open + 1, close - open - 1)};
}

// Builds a Properties Get or Set on the shell's object; `arguments` are the interface, the
// property and, for Set, the wrapped value.
QDBusMessage propertyCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(shellService, QStringLiteral("/org/gnome/Shell"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
    message.setArguments(arguments);
    return message;
}

// A sentinel that startShell compares by value to tell a hung spawn, which is worth retrying, from
// any other failure.
const QString hungSpawn = QStringLiteral("gnome-shell hung starting a program");

} // namespace

// Executables are looked up on PATH before the fixed files are checked, and the first one absent
// is returned. For example, with no Xwayland installed the answer is "Xwayland" even if a portal
// file is also missing.
QString GnomeSession::missing()
{
    for (const char* program : {"gnome-shell", "Xwayland", "gnome-text-editor", "gsettings", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QString::fromLatin1(program);
    }
    QStringList files{mediaKeysDaemon, QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                      QStringLiteral("/usr/libexec/at-spi-bus-launcher")};
    for (const char* backend : portalBackends)
        files.append(installedPortals + QLatin1String(backend));
    for (const QString& file : files) {
        if (!QFile::exists(file))
            return file;
    }
    return {};
}

GnomeSession::GnomeSession() = default;

GnomeSession::~GnomeSession()
{
    // The accessibility reader goes first, while the bus it came from is still connected. The
    // buses themselves are members destroyed after this body, so the dbus-daemons outlive the
    // shell being stopped here.
    m_accessibility.reset();
    if (m_mediaKeys.state() != QProcess::NotRunning) {
        m_mediaKeys.terminate();
        if (!m_mediaKeys.waitForFinished(10000))
            m_mediaKeys.kill();
        // After kill() this second wait lets the process be reaped.
        m_mediaKeys.waitForFinished(5000);
    }
    stopShell();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QString GnomeSession::start()
{
    if (!m_folder.isValid())
        return QStringLiteral("no temporary folder");
    if (const QString absent = missing(); !absent.isEmpty())
        return absent + QStringLiteral(" is not installed (scripts/packages/gnome.list)");
    const QString runtime = m_folder.filePath(QStringLiteral("runtime"));
    const QString portals = m_folder.filePath(QStringLiteral("portals"));
    const QString home = m_folder.filePath(QStringLiteral("home"));
    // The runtime folder is made owner-only (0700), as XDG_RUNTIME_DIR is expected to be.
    if (!QDir().mkpath(runtime) || !QDir().mkpath(portals) || !QDir().mkpath(home)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("the session's folders could not be made");
    // The portals folder is fresh in each temporary directory, so no existing destination makes
    // QFile::copy fail.
    for (const char* backend : portalBackends) {
        if (!QFile::copy(installedPortals + QLatin1String(backend), portals + u'/' + QLatin1String(backend)))
            return QStringLiteral("%1 could not be copied").arg(installedPortals + QLatin1String(backend));
    }
    // mutter puts XWayland's sockets there and refuses a folder others may not write to, including
    // one it made itself under the usual umask: a fresh /tmp gets it as a booting system does.
    const QByteArray sockets = "/tmp/.X11-unix";
    struct stat folder {};
    // mkdir's 01777 is reduced by the umask, which is why the mode is checked again below. If
    // mkdir fails, `folder` stays zeroed, so the check below fails and a chmod is attempted.
    if (::stat(sockets.constData(), &folder) != 0 && ::mkdir(sockets.constData(), 01777) == 0)
        ::stat(sockets.constData(), &folder);
    // Both the sticky bit and read, write and search for all must be set; without root the mode
    // cannot be changed here, so the start fails.
    if ((folder.st_mode & 01777) != 01777) {
        if (geteuid() != 0 || ::chmod(sockets.constData(), 01777) != 0)
            return QStringLiteral("/tmp/.X11-unix must be writable by all (mode 1777) for XWayland");
    }

    // Variables that would lead children to the caller's display, bus or session are removed.
    // NO_AT_BRIDGE goes so that applications expose their accessibility tree, and GDK_BACKEND and
    // QT_QPA_PLATFORM go so that TextEditor chooses the backend itself.
    m_environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                             "GDK_BACKEND", "QT_QPA_PLATFORM", "NO_AT_BRIDGE"})
        m_environment.remove(QString::fromLatin1(name));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    m_environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    m_environment.insert(QStringLiteral("XDG_SESSION_DESKTOP"), QStringLiteral("gnome"));
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    m_environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    // A counter shared by every session in this process keeps display and connection names
    // distinct. For example, the second session in process 4242 gets "wl-velnora-4242-2" and
    // connection "gnome-session-2".
    static int sessions = 0;
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                         QStringLiteral("wl-velnora-%1-%2").arg(QCoreApplication::applicationPid()).arg(++sessions));

    // gnome-shell asks the system bus for logind and more; a bus of its own that knows none of
    // them answers at once that they are not there.
    m_systemBus = std::make_unique<SessionBus>(QString(), m_environment);
    // Both daemons get the environment as it is now, before DISPLAY is known; startShell passes
    // the display to activation later.
    m_sessionBus = std::make_unique<SessionBus>(QString(), m_environment);
    if (m_systemBus->address().isEmpty() || m_sessionBus->address().isEmpty())
        return QStringLiteral("dbus-daemon did not start");
    m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus->address());
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus->address());
    // A named connection of its own, so that several sessions in one process do not share one; the
    // destructor disconnects it by this name.
    m_connectionName = QStringLiteral("gnome-session-%1").arg(sessions);
    m_bus = QDBusConnection::connectToBus(m_sessionBus->address(), m_connectionName);
    if (!m_bus.isConnected())
        return QStringLiteral("the session bus cannot be reached");

    if (const QString error = startShell(); !error.isEmpty())
        return error;
    // Made only once the shell is up, since the reader asks the session bus for the accessibility
    // bus when it is constructed.
    m_accessibility = std::make_unique<Accessibility>(m_bus);
    if (!m_accessibility->isConnected())
        return QStringLiteral("the accessibility bus cannot be reached");
    return {};
}

QString GnomeSession::launchShell()
{
    // The log is appended across relaunches, which is why started() below compares its count of
    // start lines with m_shellStarts rather than looking for one line.
    const QString log = m_folder.filePath(QStringLiteral("gnome-shell.log"));
    m_shell.setProcessEnvironment(m_environment);
    m_shell.setStandardOutputFile(log, QIODevice::Append);
    m_shell.setStandardErrorFile(log, QIODevice::Append);
    m_shell.start(QStringLiteral("gnome-shell"),
                  {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--virtual-monitor"),
                   QStringLiteral("1280x800"), QStringLiteral("--wayland-display"),
                   m_environment.value(QStringLiteral("WAYLAND_DISPLAY"))});
    const QString socket = m_environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + u'/'
        + m_environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    // The shell logs that it has started once its own programs are started.
    const auto started = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().count("GNOME Shell started at") > m_shellStarts;
    };
    QString xwayland;
    QElapsedTimer forked;
    bool hung = false;
    // The predicate ends the wait in three cases: the shell exited, a fork hung, or everything is
    // up and XWayland was found. `xwayland` keeps findXwayland's last complaint for the timeout
    // message.
    const bool up = waitUntil(
        [&] {
            // An exited shell ends the wait at once; the state check after the wait turns it into
            // an error.
            if (m_shell.state() == QProcess::NotRunning)
                return true;
            // A fork of the shell execs at once; one still named gnome-shell after seconds is stuck.
            if (children("gnome-shell").isEmpty())
                forked.invalidate();
            else if (!forked.isValid())
                forked.start();
            else if (forked.elapsed() > 5000)
                return hung = true;
            // Checks run in order: the Wayland socket, the log line, and the Shell and Mutter
            // RemoteDesktop names on the session bus. XWayland is looked for only once all of them
            // hold.
            if (!QFile::exists(socket) || !started() || !m_bus.interface()->isServiceRegistered(shellService).value()
                || !m_bus.interface()->isServiceRegistered(mutterRemoteDesktop).value())
                return false;
            xwayland = findXwayland();
            // findXwayland returns empty on success, so an empty result is what ends the wait.
            return xwayland.isEmpty();
        },
        60s);
    if (hung)
        return hungSpawn;
    if (!up || m_shell.state() == QProcess::NotRunning)
        return QStringLiteral("gnome-shell did not start (%1): %2").arg(xwayland, shellLog());
    // Counted only on success, so the next launch waits for one more start line in the shared log.
    ++m_shellStarts;
    return {};
}

QString GnomeSession::shellLog() const
{
    QFile file(m_folder.filePath(QStringLiteral("gnome-shell.log")));
    // Only the last 3000 bytes are kept, enough for an error message.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(3000)) : QString();
}

QList<qint64> GnomeSession::children(const QByteArray& name) const
{
    QList<qint64> found;
    // processId() is 0 when the shell is not running, which yields no children.
    const qint64 shell = m_shell.processId();
    if (shell <= 0)
        return found;
    // Every numeric /proc entry is read; only direct children of the shell whose short name
    // matches exactly are kept.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const auto [parent, command] = parentAndName(pid);
        if (parent == shell && command == name)
            found.push_back(pid.toLongLong());
    }
    return found;
}

void GnomeSession::stopShell()
{
    if (m_shell.state() == QProcess::NotRunning)
        return;
    // A stuck fork outlives the shell otherwise.
    for (const qint64 child : children("gnome-shell"))
        ::kill(pid_t(child), SIGKILL);
    m_shell.terminate();
    if (!m_shell.waitForFinished(10000))
        m_shell.kill();
    m_shell.waitForFinished(5000);
}

// gnome-shell 43 starts ibus-daemon itself where systemd does not, through a child set-up written
// in JavaScript that runs between fork and exec. Now and then that child hung on a lock another
// thread held at the fork, and the shell, waiting for its exec, with it: mutter answered no call
// any more. Such a shell is stopped and started again.
QString GnomeSession::startShell()
{
    // Starting from the sentinel makes the loop run at least once. Up to three attempts are made,
    // but only hung spawns are retried; any other error stops the loop at once.
    QString error = hungSpawn;
    for (int attempt = 0; attempt < 3 && error == hungSpawn; ++attempt) {
        // This clears a hung shell left by the previous attempt.
        stopShell();
        error = launchShell();
    }
    if (!error.isEmpty())
        return error;

    // The services the bus starts from now on (the portals among them) find the display.
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("UpdateActivationEnvironment"));
    // Registers the a{ss} type so the map is marshalled as a D-Bus dictionary.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> variables;
    // DISPLAY and XAUTHORITY were filled in by findXwayland during launchShell.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY"})
        variables.insert(QString::fromLatin1(name), m_environment.value(QString::fromLatin1(name)));
    update.setArguments({QVariant::fromValue(variables)});
    if (m_bus.call(update).type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("the session bus took no activation environment");
    if (!leaveOverview())
        return QStringLiteral("gnome-shell stayed in its overview: ") + shellLog();
    return {};
}

// mutter picks XWayland's display number itself: it is read from the command line mutter gave it.
QString GnomeSession::findXwayland()
{
    for (const qint64 pid : children("Xwayland")) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        const qsizetype auth = arguments.indexOf("-auth");
        // A malformed command line ends the search with an error and no other candidate is tried;
        // launchShell's wait calls this again on its next poll.
        if (arguments.size() < 2 || !arguments[1].startsWith(':') || auth < 0 || auth + 1 >= arguments.size())
            return QStringLiteral("XWayland's command line names no display and authority");
        m_environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(arguments[1]));
        m_environment.insert(QStringLiteral("XAUTHORITY"), QString::fromLocal8Bit(arguments[auth + 1]));
        // This process's own X connections (the tests read XWayland's keyboard) need the authority too.
        qputenv("XAUTHORITY", arguments[auth + 1]);
        return {};
    }
    return QStringLiteral("XWayland has not started");
}

bool GnomeSession::leaveOverview()
{
    const auto active = [&] {
        const QDBusReply<QDBusVariant> reply =
            m_bus.call(propertyCall(QStringLiteral("Get"), {shellService, QStringLiteral("OverviewActive")}));
        // A failed Get counts as not in the overview.
        return reply.isValid() && reply.value().variant().toBool();
    };
    // The shell opens its overview once its start-up animation is done.
    waitUntil(active, 15s);
    return waitUntil([&] {
        if (!active())
            return true;
        // Set is sent again on each poll until Get reports the overview closed.
        m_bus.call(propertyCall(QStringLiteral("Set"),
                                {shellService, QStringLiteral("OverviewActive"), QVariant::fromValue(QDBusVariant(false))}));
        return false;
    });
}

QString GnomeSession::addCustomShortcut(const QString& binding, const QString& command)
{
    // Every call writes the same custom0 slot and sets the list to that one path, so a second
    // shortcut replaces the first.
    const QString path = customKeybindings + QStringLiteral("custom0/");
    const QString schema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
    // The list is given in GVariant text form, and each per-shortcut key uses the relocatable
    // "schema:path" form.
    const QList<QStringList> settings{
        {schema, QStringLiteral("custom-keybindings"), QStringLiteral("['%1']").arg(path)},
        {schema + QStringLiteral(".custom-keybinding:") + path, QStringLiteral("name"), QStringLiteral("Dictate")},
        {schema + QStringLiteral(".custom-keybinding:") + path, QStringLiteral("command"), command},
        {schema + QStringLiteral(".custom-keybinding:") + path, QStringLiteral("binding"), binding},
    };
    for (const QStringList& setting : settings) {
        QProcess gsettings;
        // Run with the session's environment, so the settings go to the session's home, not the
        // caller's.
        gsettings.setProcessEnvironment(m_environment);
        gsettings.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + setting);
        if (!gsettings.waitForFinished(15000) || gsettings.exitCode() != 0)
            return QStringLiteral("gsettings set %1 failed: %2").arg(setting.join(u' '), QString::fromUtf8(gsettings.readAllStandardError()));
    }
    // The daemon is started once per session; later calls only rewrite the settings.
    if (m_mediaKeys.state() != QProcess::NotRunning)
        return {};
    m_mediaKeys.setProcessEnvironment(m_environment);
    // Standard output truncates the log and standard error appends to the same file.
    m_mediaKeys.setStandardOutputFile(m_folder.filePath(QStringLiteral("media-keys.log")));
    m_mediaKeys.setStandardErrorFile(m_folder.filePath(QStringLiteral("media-keys.log")), QIODevice::Append);
    m_mediaKeys.start(mediaKeysDaemon, {});
    // Success needs the MediaKeys name registered while the daemon is still running; a daemon that
    // exited counts as failing even if the wait ended.
    if (!waitUntil([&] {
            return m_mediaKeys.state() == QProcess::NotRunning
                || m_bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.SettingsDaemon.MediaKeys")).value();
        }, 30s)
        || m_mediaKeys.state() == QProcess::NotRunning)
        return QStringLiteral("gsd-media-keys did not start");
    return {};
}

QString GnomeSession::answerShareDialog(bool share, std::chrono::milliseconds timeout)
{
    std::optional<Accessible> dialog, button;
    const QString wanted = share ? QStringLiteral("Share") : QStringLiteral("Cancel");
    // Each poll looks the portal application up again, since its tree may appear only once the
    // dialog shows.
    if (!waitUntil([&] {
            dialog = m_accessibility->application(QStringLiteral("xdg-desktop-portal-gnome"));
            if (dialog)
                button = m_accessibility->find(*dialog, {Roles::pushButton}, wanted);
            return button.has_value();
        }, timeout))
        return QStringLiteral("no dialog with a %1 button showed").arg(wanted);
    if (share) {
        const auto allow = m_accessibility->find(*dialog, {Roles::toggleButton, Roles::checkBox},
                                                 QStringLiteral("Allow remote interaction"));
        if (!allow)
            return QStringLiteral("the dialog has no switch for remote interaction");
        // The result of the toggle is not checked; the wait below shows whether Share became
        // usable.
        m_accessibility->act(*allow);
    }
    // Share turns sensitive once remote interaction is allowed; the dialog goes once it is pressed.
    const bool pressed = waitUntil([&] {
        // The dialog counts as closed once the wanted button can no longer be found.
        if (!m_accessibility->find(*dialog, {Roles::pushButton}, wanted))
            return true;
        // The button found earlier is pressed only while sensitive, and pressed again on each poll
        // until the dialog goes.
        if (m_accessibility->isSensitive(*button))
            m_accessibility->act(*button);
        return false;
    }, 15s);
    return pressed ? QString() : QStringLiteral("the %1 button did not close the dialog").arg(wanted);
}

UserKeyboard::UserKeyboard(const GnomeSession& session)
    : m_bus(session.bus())
{
    // Generous: beside busy loops a mutter just started is slow to answer.
    constexpr int patience = 120000;
    // Both calls block for up to two minutes. On either failure m_error holds the reason and
    // m_session stays empty, so isAttached() is false and the destructor sends no Stop.
    const QDBusReply<QDBusObjectPath> created = m_bus.call(
        QDBusMessage::createMethodCall(mutterRemoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       mutterRemoteDesktop, QStringLiteral("CreateSession")),
        QDBus::Block, patience);
    if (!created.isValid()) {
        m_error = created.error().message();
        return;
    }
    const QDBusMessage started = m_bus.call(
        QDBusMessage::createMethodCall(mutterRemoteDesktop, created.value().path(),
                                       mutterRemoteDesktop + QStringLiteral(".Session"), QStringLiteral("Start")),
        QDBus::Block, patience);
    if (started.type() != QDBusMessage::ReplyMessage) {
        m_error = started.errorMessage();
        return;
    }
    // Set only after Start succeeded, because notify() addresses this path.
    m_session = created.value().path();
    // mutter adds the keyboard to the seat with its first key; Shift alone types nothing.
    tap(42);
}

UserKeyboard::~UserKeyboard()
{
    if (!m_session.isEmpty())
        m_bus.call(QDBusMessage::createMethodCall(mutterRemoteDesktop, m_session,
                                                  mutterRemoteDesktop + QStringLiteral(".Session"), QStringLiteral("Stop")));
}

void UserKeyboard::notify(int code, bool pressed)
{
    QDBusMessage message = QDBusMessage::createMethodCall(mutterRemoteDesktop, m_session, mutterRemoteDesktop + QStringLiteral(".Session"),
                                                          QStringLiteral("NotifyKeyboardKeycode"));
    // The keycode is sent as an unsigned integer beside the pressed state; the reply is not
    // checked.
    message.setArguments({uint(code), pressed});
    m_bus.call(message);
}

void UserKeyboard::press(int code) { notify(code, true); }
void UserKeyboard::release(int code) { notify(code, false); }

void UserKeyboard::tap(int code)
{
    press(code);
    release(code);
}

TextEditor::~TextEditor()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Unsaved text would hold it in a question.
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString TextEditor::start(const GnomeSession& session, bool x11)
{
    // Only a pointer is kept, so the session must outlive the editor.
    m_accessibility = &session.accessibility();
    QProcessEnvironment environment = session.environment();
    // With "x11" the editor reaches XWayland through the DISPLAY and XAUTHORITY that findXwayland
    // put in the session's environment.
    environment.insert(QStringLiteral("GDK_BACKEND"), x11 ? QStringLiteral("x11") : QStringLiteral("wayland"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(session.filePath(QStringLiteral("text-editor.log")), QIODevice::Append);
    m_process.start(QStringLiteral("gnome-text-editor"), {QStringLiteral("--standalone"), QStringLiteral("--new-window")});
    // An editor that exits ends the wait early; the `!m_field` check below then reports the
    // failure.
    if (!waitUntil([&] {
            if (m_process.state() == QProcess::NotRunning)
                return true;
            const auto application = m_accessibility->application(QStringLiteral("gnome-text-editor"));
            // Only a text object that is already focused counts, so the wait also covers the
            // window taking focus.
            if (application)
                m_field = m_accessibility->find(*application, {Roles::text}, {}, true);
            return m_field.has_value();
        }, 60s)
        || !m_field)
        return QStringLiteral("gnome-text-editor did not show a focused text field");
    return {};
}

std::optional<QString> TextEditor::text() const
{
    // Empty before start() has found a field, or when the field has no text interface.
    return m_field ? m_accessibility->text(*m_field) : std::nullopt;
}

} // namespace velnora::test
