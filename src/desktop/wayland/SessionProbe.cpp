/*
 * Gathers facts about the session at start. The environment's facts come first, and only a Wayland
 * session goes on to list the compositor's globals, ask the portal for two interfaces and look for
 * a readable input device. Each probe that fails gives false or leaves the globals as they were.
 */
#include "desktop/wayland/SessionProbe.h"

#include "desktop/wayland/WaylandConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>

#include <unistd.h>

namespace velnora {
namespace {

// A portal backend that never answers must not hold up the start.
constexpr int portalTimeoutMs = 2000;

bool portalOffers(const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Reading an interface's version property succeeds only when the portal exports that
    // interface; an error reply or the timeout counts as not offered.
    call << interface << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, portalTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool canReadInputDevices()
{
    const QDir devices(QStringLiteral("/dev/input"));
    for (const QString& name : devices.entryList({QStringLiteral("event*")}, QDir::System)) {
        // One readable event device is enough, so the rest are not checked.
        if (::access(QFile::encodeName(devices.filePath(name)).constData(), R_OK) == 0)
            return true;
    }
    return false;
}

} // namespace

SessionFacts probeSession(const QProcessEnvironment& environment)
{
    SessionFacts facts = SessionFacts::fromEnvironment(environment);
    if (!facts.isWayland())
        return facts;
    if (const auto connection = WaylandConnection::open(environment.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit()))
        facts.waylandGlobals = connection->globals();
    facts.globalShortcutsPortal = portalOffers(QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
    facts.remoteDesktopPortal = portalOffers(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
    facts.inputDevicesReadable = canReadInputDevices();
    return facts;
}

} // namespace velnora
