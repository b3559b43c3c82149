/*
 * Builds a private D-Bus session bus from a written config, then starts the test desktop program
 * and xdg-desktop-portal's frontend on it. The frontend finds the desktop side through a .portal
 * file in the temporary directory. The constructor stops at the first step that fails and leaves
 * m_ready false, so isReady() is the one check a test needs. control() and record() are plain
 * method calls on the desktop's own name and path over the test's connection. A test can stop and
 * restart the frontend, and each start waits until the portal's name is on the bus.
 */
#include "PortalDesktop.h"

#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>

namespace velnora::test {
namespace {

const QString desktopName = QStringLiteral("org.velnora.test.ShortcutsPortal");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    // True only when the whole UTF-8 text was written.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

PortalDesktop::PortalDesktop()
{
    if (!m_dir.isValid())
        return;
    // No service directories: nothing of the system's is started on this bus, not even its portal.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    const QString portals = m_dir.filePath(QStringLiteral("portals"));
    // The policy lets any client send anywhere and own any name. The .portal file names the
    // desktop's bus name and the GlobalShortcuts interface, with UseIn matching the
    // XDG_CURRENT_DESKTOP given to the frontend.
    if (!writeFile(config, QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                          "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                                   .arg(m_dir.path()))
        || !QDir().mkpath(portals)
        || !writeFile(portals + QStringLiteral("/velnora-test.portal"),
                      QStringLiteral("[portal]\nDBusName=%1\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                                     "UseIn=velnora-test\n")
                          .arg(desktopName)))
        return;
    m_daemon = std::make_unique<SessionBus>(config);
    // An empty address means the daemon did not come up.
    if (m_daemon->address().isEmpty())
        return;
    // Named after this object's address, so two instances in one process get distinct connections.
    m_connectionName = QStringLiteral("portal-test-%1").arg(quintptr(this));
    m_connection = QDBusConnection::connectToBus(m_daemon->address(), m_connectionName);
    if (!m_connection.isConnected())
        return;

    m_desktop.setProcessEnvironment(environment());
    m_desktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_desktop.start(QStringLiteral(VELNORA_TEST_SHORTCUTS_PORTAL), {desktopName});
    // The frontend is started only after the desktop owns its name, and readiness needs both.
    m_ready = waitForName(desktopName) && startFrontend();
}

PortalDesktop::~PortalDesktop()
{
    // The frontend goes first, then the desktop, and the connection last.
    stopFrontend();
    m_desktop.kill();
    m_desktop.waitForFinished();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool PortalDesktop::startFrontend()
{
    QProcessEnvironment env = environment();
    // Points the frontend at this directory's .portal file, whose UseIn matches the desktop name
    // set on the next line.
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_dir.filePath(QStringLiteral("portals")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("velnora-test"));
    m_frontend.setProcessEnvironment(env);
    m_frontend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_frontend.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {});
    return waitForName(portalName);
}

void PortalDesktop::stopFrontend()
{
    if (m_frontend.state() == QProcess::NotRunning)
        return;
    m_frontend.kill();
    m_frontend.waitForFinished();
}

bool PortalDesktop::control(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(desktopName, desktopPath, desktopName, method);
    call.setArguments(arguments);
    return m_connection.call(call).type() == QDBusMessage::ReplyMessage;
}

QStringList PortalDesktop::record()
{
    const QDBusReply<QStringList> reply =
        m_connection.call(QDBusMessage::createMethodCall(desktopName, desktopPath, desktopName, QStringLiteral("Record")));
    // A failed call yields a single "no record: ..." entry instead of an empty list, so a failing
    // comparison shows the error.
    return reply.isValid() ? reply.value() : QStringList{QStringLiteral("no record: ") + reply.error().message()};
}

bool PortalDesktop::waitForName(const QString& name)
{
    return waitUntil([&] { return m_connection.interface()->isServiceRegistered(name).value(); });
}

QProcessEnvironment PortalDesktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every child process gets the private bus as its session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_daemon->address());
    return env;
}

} // namespace velnora::test
