/*
 * Starts and tears down a private headless KDE session for the tests: a temporary runtime folder,
 * a private session bus, kwin_wayland with XWayland, then the KDE portal backend and the portal
 * frontend. The constructor runs start(), which chains these steps in order and stops at the first
 * that fails; a failing step leaves its reason in m_error, and the constructor supplies a generic
 * one if none was set. KWin has to come first because environment() takes the Wayland socket and X
 * display that startKWin sets. Each child counts as ready once its name appears on the private
 * bus. The destructor stops the children in reverse start order, drops the bus connection and
 * removes the X socket file and lock it created.
 */
#include "KWinSession.h"

#include "shell/SessionBus.h"
#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

const QString kwinProgram = QStringLiteral("/usr/bin/kwin_wayland");
const QString portalProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
const QString kdePortalName = QStringLiteral("org.freedesktop.impl.portal.desktop.kde");
const QString kdePortalFile = QStringLiteral("/usr/share/xdg-desktop-portal/portals/kde.portal");
const QString kdePortalService = QStringLiteral("/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service");
const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
// Display numbers well above those Xvfb and desktops pick for themselves.
constexpr int firstDisplay = 150;
// bindXDisplay tries every number from firstDisplay to lastDisplay inclusive, 101 in all.
constexpr int lastDisplay = 250;

// The KDE portal's program, as its D-Bus service file names it (its folder differs per architecture).
QString kdePortalProgram()
{
    // Reads the Exec key of the [D-BUS Service] group; a missing file or key gives an empty
    // string, which isInstalled counts as not installed.
    return QSettings(kdePortalService, QSettings::IniFormat).value(QStringLiteral("D-BUS Service/Exec")).toString();
}

// A listening socket the child processes inherit; `abstract` in the abstract namespace.
int listeningSocket(const QByteArray& path, bool abstract)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // For an abstract name, sun_path's first byte stays zero from the `{}` initialisation and the
    // name follows it.
    const qsizetype offset = abstract ? 1 : 0;
    memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    // A path socket counts its terminating zero, and an abstract one counts only the leading zero
    // and the name. For "/tmp/.X11-unix/X150" (19 bytes) both come to offsetof(sun_path) + 20.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool KWinSession::isInstalled()
{
    // Every piece is checked up front, so the constructor never starts half a session.
    return QFile::exists(kwinProgram) && QFile::exists(portalProgram) && !kdePortalProgram().isEmpty()
        && QFile::exists(kdePortalFile) && !QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty();
}

KWinSession::KWinSession()
{
    if (!isInstalled())
        m_error = QStringLiteral("KDE Plasma's Wayland stack is not installed (scripts/packages/kde.list)");
    else if (!start() && m_error.isEmpty())
        m_error = QStringLiteral("the KDE session did not start");
}

KWinSession::~KWinSession()
{
    // The reverse of the start order: the portal frontend, then its backend, then KWin.
    for (QProcess* process : {&m_portal, &m_portalBackend, &m_kwin}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        // Five seconds to exit on SIGTERM, then kill; the second wait reaps the killed process.
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(5000);
    }
    // connectToBus registered the connection under this name, and only disconnectFromBus releases
    // it.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    // m_xDisplay is set only once bindXDisplay has claimed a number; mid(1) drops the ':', so
    // ":150" gives "/tmp/.X11-unix/X150".
    if (!m_xDisplay.isEmpty()) {
        QFile::remove(QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(m_xDisplay.mid(1)));
        QFile::remove(m_xLock);
    }
}

// Empty until start() has made the bus.
QString KWinSession::busAddress() const { return m_bus ? m_bus->address() : QString(); }

// Before a successful start, the bus address and display values are empty strings.
QProcessEnvironment KWinSession::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), QFile::decodeName(m_socket));
    base.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_xDisplay));
    base.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    base.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    base.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
    base.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    return base;
}

// The last 3000 bytes of kwin.log, which startKWin writes.
QString KWinSession::log() const { return logOf(QStringLiteral("kwin"), 3000); }

QString KWinSession::kdePortalLog() const { return logOf(QFileInfo(kdePortalProgram()).fileName(), -1); }

// The end of a program's log, or all of it for a negative `last`.
QString KWinSession::logOf(const QString& name, qsizetype last) const
{
    // Logs are named after a program's file name in the runtime folder, as startKWin and
    // startProcess write them.
    QFile file(m_runtime.filePath(name + QStringLiteral(".log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    return QString::fromUtf8(last < 0 ? text : text.right(last));
}

bool KWinSession::start()
{
    // The folder is KWin's XDG_RUNTIME_DIR, which must be accessible to its owner only. On failure
    // m_error stays empty and the constructor gives the generic reason.
    if (!m_runtime.isValid() || chmod(QFile::encodeName(m_runtime.path()).constData(), 0700) != 0)
        return false;
    m_bus = std::make_unique<SessionBus>();
    if (m_bus->address().isEmpty()) {
        m_error = QStringLiteral("no session bus: dbus-daemon did not start");
        return false;
    }
    // The object's address makes the name unique, so two sessions alive in one process do not
    // share a named connection.
    m_connectionName = QStringLiteral("kwin-session-%1").arg(quintptr(this));
    m_connection = QDBusConnection::connectToBus(m_bus->address(), m_connectionName);
    // Short-circuits: the portals start only after KWin is up.
    return m_connection.isConnected() && startKWin() && startPortals();
}

// XWayland gets a display whose sockets are made here and handed to KWin, so the test knows its
// number: KWin would otherwise pick one itself and tell nobody outside the session.
bool KWinSession::bindXDisplay(QList<int>* sockets)
{
    QDir().mkpath(QStringLiteral("/tmp/.X11-unix"));
    // Sticky and writable by everyone, the mode X servers expect of this folder.
    chmod("/tmp/.X11-unix", 01777);
    for (int number = firstDisplay; number <= lastDisplay; ++number) {
        const QByteArray lock = "/tmp/.X" + QByteArray::number(number) + "-lock";
        // O_EXCL makes creating the lock an atomic claim; if it already exists another server owns
        // the number and the next one is tried.
        const int lockFd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0)
            continue;
        // The X lock file format: the pid right-justified to ten characters plus a line feed, e.g.
        // "      1234\n", 11 bytes.
        const QByteArray pid = QByteArray::number(getpid()).rightJustified(10) + '\n';
        const bool written = write(lockFd, pid.constData(), size_t(pid.size())) == pid.size();
        close(lockFd);
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        // A stale socket file left by an earlier run would make bind fail.
        unlink(path.constData());
        const int pathSocket = written ? listeningSocket(path, false) : -1;
        const int abstractSocket = pathSocket >= 0 ? listeningSocket(path, true) : -1;
        // Both sockets are needed; if either is missing, the lock and socket file are removed
        // again before the next number is tried.
        if (abstractSocket < 0) {
            if (pathSocket >= 0)
                close(pathSocket);
            unlink(path.constData());
            unlink(lock.constData());
            continue;
        }
        *sockets = {pathSocket, abstractSocket};
        m_xLock = QFile::decodeName(lock);
        // E.g. ":150" for number 150.
        m_xDisplay = ':' + QByteArray::number(number);
        return true;
    }
    m_error = QStringLiteral("no free X display number for XWayland");
    return false;
}

bool KWinSession::startKWin()
{
    QList<int> sockets;
    if (!bindXDisplay(&sockets))
        return false;
    // kwin_wayland carries a file capability (cap_sys_resource) that a container cannot grant, so
    // exec fails there; a copy of the binary carries none.
    const QString program = m_runtime.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(kwinProgram, program)) {
        m_error = QStringLiteral("cannot copy kwin_wayland");
        return false;
    }
    // A bare name: KWin creates it in its XDG_RUNTIME_DIR, the runtime folder, which is why
    // m_socket below joins the two.
    const QString socketName = QStringLiteral("wayland-velnora");
    QStringList arguments{QStringLiteral("--virtual"), QStringLiteral("--xwayland"), QStringLiteral("--no-lockscreen"),
                          QStringLiteral("--width"), QStringLiteral("1280"), QStringLiteral("--height"),
                          QStringLiteral("800"), QStringLiteral("--socket"), socketName};
    // Each pre-bound socket goes to KWin as its own --xwayland-fd argument.
    for (const int fd : sockets)
        arguments << QStringLiteral("--xwayland-fd") << QString::number(fd);
    arguments << QStringLiteral("--xwayland-display") << QString::fromLatin1(m_xDisplay);

    QProcessEnvironment environment = this->environment();
    // At this point WAYLAND_DISPLAY would be empty and DISPLAY would name the display KWin itself
    // is about to serve.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // Home, config and runtime files all stay inside the temporary folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    m_kwin.setProcessEnvironment(environment);
    m_kwin.setStandardOutputFile(m_runtime.filePath(QStringLiteral("kwin.log")));
    // Standard output truncates kwin.log, and standard error appends to the same file.
    m_kwin.setStandardErrorFile(m_runtime.filePath(QStringLiteral("kwin.log")), QIODevice::Append);
    m_kwin.start(program, arguments);
    // KWin and XWayland hold the sockets now.
    for (const int fd : sockets)
        close(fd);

    m_socket = QFile::encodeName(m_runtime.filePath(socketName));
    // XWayland is up once KWin has made its window manager connection: KWin registers on the bus
    // only after that.
    const bool up = waitUntil([&] {
        // A KWin that has exited ends the wait at once instead of after 30 seconds.
        return m_kwin.state() == QProcess::NotRunning
            || (QFile::exists(QFile::decodeName(m_socket))
                && m_connection.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value());
    }, 30s);
    // Whether the wait timed out or KWin exited, the failure carries the tail of its log.
    if (!up || m_kwin.state() == QProcess::NotRunning) {
        m_error = QStringLiteral("kwin_wayland did not start: ") + log();
        return false;
    }
    return true;
}

bool KWinSession::startPortals()
{
    // Only the KDE backend: the frontend would otherwise pick among every desktop's installed.
    const QString portals = m_runtime.filePath(QStringLiteral("portals"));
    if (!QDir().mkpath(portals) || !QFile::copy(kdePortalFile, portals + QStringLiteral("/kde.portal"))) {
        m_error = QStringLiteral("cannot set up the portal folder");
        return false;
    }
    // environment() now carries KWin's socket and X display.
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    // On X11 the KDE backend refuses RemoteDesktop.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // Each call the KDE backend takes is logged.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("xdp-kde-*.debug=true"));
    // The backend must register its name before the frontend is started; a failure in either stops
    // the chain.
    return startProcess(m_portalBackend, kdePortalProgram(), {}, kdePortalName, environment)
        && startProcess(m_portal, portalProgram, {}, portalName, environment);
}

bool KWinSession::startProcess(QProcess& process, const QString& program, const QStringList& arguments,
                               const QString& name, const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    // The log's name matches what logOf reads for that program.
    const QString logFile = m_runtime.filePath(QFileInfo(program).fileName() + QStringLiteral(".log"));
    process.setStandardOutputFile(logFile);
    process.setStandardErrorFile(logFile, QIODevice::Append);
    process.start(program, arguments);
    if (waitForName(name, process))
        return true;
    // The message ends with the last 2000 bytes of the program's log.
    m_error = QStringLiteral("%1 did not come up on the session bus: %2").arg(program, logOf(QFileInfo(program).fileName(), 2000));
    return false;
}

bool KWinSession::waitForName(const QString& name, const QProcess& process)
{
    // A process exiting ends the wait early but still counts as failure, since the name must
    // appear while the process runs.
    return waitUntil([&] {
        return process.state() == QProcess::NotRunning || m_connection.interface()->isServiceRegistered(name).value();
    }, 30s) && process.state() != QProcess::NotRunning;
}

} // namespace velnora::test
