/*
 * Sets up the RemoteDesktop portal side for tests: a private bus, a .portal description in a
 * temporary directory and the test desktop program. For the backend kind, the real
 * xdg-desktop-portal also runs in front of it. The test drives the desktop with lines on its
 * stdin, and the desktop reports on stdout; read() splits that output into m_lines, which the
 * waits poll. Any failure stops construction and leaves a reason in m_error, which
 * RemoteDesktopTest::SetUp asserts is empty. sinkFor builds a RemoteDesktopTextSink from the
 * portal on this bus and the X server's layout, clipboard and focused window.
 */
#include "RemoteDesktopPortalFixture.h"

#include "desktop/QtPasteClipboard.h"
#include "desktop/portal/RemoteDesktopPortal.h"
#include "desktop/x11/X11FocusedWindow.h"
#include "desktop/x11/X11KeyboardLayout.h"

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QGuiApplication>
#include <QProcessEnvironment>

namespace velnora::test {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString xdgDesktopPortal = QStringLiteral("/usr/libexec/xdg-desktop-portal");

} // namespace

RemoteDesktopDesktop::RemoteDesktopDesktop(Kind kind)
{
    if (m_bus.address().isEmpty()) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return;
    }
    // A counter gives each instance its own connection name within the process.
    static int connections = 0;
    m_connection = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("remotedesktop%1").arg(++connections));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("velnora-test"));
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_portals.path());

    QFile description(m_portals.filePath(QStringLiteral("velnora-test.portal")));
    if (!description.open(QIODevice::WriteOnly)
        || description.write("[portal]\nDBusName=org.velnora.TestPortal\n"
                             "Interfaces=org.freedesktop.impl.portal.RemoteDesktop;\nUseIn=velnora-test\n") < 0) {
        m_error = QStringLiteral("the portal description could not be written");
        return;
    }
    description.close();

    m_desktop.setProcessEnvironment(environment);
    m_desktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before start, so no output from the program is missed.
    QObject::connect(&m_desktop, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_desktop.start(QStringLiteral(VELNORA_REMOTEDESKTOP_TEST_PORTAL),
                    kind == Kind::frontend ? QStringList{QStringLiteral("--frontend")} : QStringList());
    // The wait also ends if the program exits, so a crash fails fast, and its lines so far go into
    // the error.
    if (!waitForLine("ready")) {
        m_error = QStringLiteral("the test desktop did not start: ") + QString::fromUtf8(m_lines.join(' '));
        return;
    }
    // Cleared so that later counts start after "ready".
    m_lines.clear();
    // In the frontend kind the test program is the portal itself, so xdg-desktop-portal is not
    // started.
    if (kind == Kind::frontend)
        return;

    if (!QFile::exists(xdgDesktopPortal)) {
        m_error = QStringLiteral("xdg-desktop-portal is not installed (scripts/packages/desktop.list)");
        return;
    }
    m_portal.setProcessEnvironment(environment);
    m_portal.setProcessChannelMode(QProcess::ForwardedChannels);
    // --replace lets it take the portal name even if something already holds it.
    m_portal.start(xdgDesktopPortal, {QStringLiteral("--replace")});
    if (!waitUntil([&] { return m_connection.interface()->isServiceRegistered(portalService).value(); }))
        m_error = QStringLiteral("xdg-desktop-portal did not take its name on the bus");
}

RemoteDesktopDesktop::~RemoteDesktopDesktop()
{
    stopPortal();
    // Closing stdin makes the desktop read end of input and quit; it is killed only if it has not
    // exited within 3 s.
    m_desktop.closeWriteChannel();
    if (!m_desktop.waitForFinished(3000))
        m_desktop.kill();
    m_desktop.waitForFinished(1000);
    QDBusConnection::disconnectFromBus(m_connection.name());
}

void RemoteDesktopDesktop::stopPortal()
{
    if (m_portal.state() == QProcess::NotRunning)
        return;
    // Asked to terminate first, and killed only if it has not exited within 3 s.
    m_portal.terminate();
    if (!m_portal.waitForFinished(3000))
        m_portal.kill();
    m_portal.waitForFinished(1000);
}

void RemoteDesktopDesktop::send(const QByteArray& command)
{
    m_desktop.write(command + '\n');
    // Waits up to a second so the command has gone out before the test continues.
    m_desktop.waitForBytesWritten(1000);
}

void RemoteDesktopDesktop::read()
{
    m_buffer += m_desktop.readAllStandardOutput();
    qsizetype end;
    // A partial line stays in m_buffer until its newline arrives; lines are stored without the
    // newline.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        m_lines.append(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
    }
}

bool RemoteDesktopDesktop::waitForLines(qsizetype count)
{
    return waitUntil([&] { return m_lines.size() >= count; });
}

bool RemoteDesktopDesktop::waitForLine(const QByteArray& line)
{
    // Checked again after the wait, because the wait also ends when the program has exited.
    return waitUntil([&] { return m_lines.contains(line) || m_desktop.state() == QProcess::NotRunning; })
        && m_lines.contains(line);
}

bool RemoteDesktopDesktop::ownClipboard()
{
    send("own");
    // Done only when the desktop has reported "owned" and this process no longer sees itself as
    // the clipboard's owner.
    return waitForLine("owned") && waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); });
}

QList<QByteArray> RemoteDesktopDesktop::linesStartingWith(const QByteArray& prefix) const
{
    QList<QByteArray> result;
    for (const QByteArray& line : m_lines) {
        if (line.startsWith(prefix))
            result.append(line);
    }
    return result;
}

std::unique_ptr<RemoteDesktopTextSink> sinkFor(RemoteDesktopDesktop& desktop, ManualClock& clock,
                                               std::unique_ptr<KeyboardSeat> seat, bool clipboardKeeper)
{
    // seat and clipboardKeeper are passed through as given; the other parts are always the same.
    return std::make_unique<RemoteDesktopTextSink>(
        RemoteDesktopTextSink::Parts{std::make_unique<RemoteDesktopPortal>(desktop.connection()),
                                     std::make_unique<X11KeyboardLayout>(), std::make_unique<QtPasteClipboard>(),
                                     std::make_unique<X11FocusedWindow>(), std::move(seat), clipboardKeeper},
        clock);
}

void RemoteDesktopTest::SetUp()
{
    ASSERT_EQ(m_desktop.error(), QString());
    // Each test is a first run.
    Preferences().remove(RemoteDesktopPortal::restoreTokenKey);
    // The default sink: no seat and no clipboard keeper.
    m_sink = sinkFor(m_desktop, m_clock);
}

} // namespace velnora::test
