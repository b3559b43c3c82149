#include "desktop/SessionProbe.h"

#include "desktop/evdev/EvdevKeyboards.h"
#include "desktop/wayland/WaylandConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>

namespace velnora {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// A portal backend that never answers must not hold up the start.
constexpr int portalTimeoutMs = 2000;
// The bus starts the portal with the first call to it, and the portal starts its desktop's
// backends before it answers: at login, or on a busy machine, that took more than the time one
// question is given, and the session was taken for one without the portal's typing. Its start is
// waited for once, longer.
constexpr int portalStartTimeoutMs = 15000;

bool portalRuns()
{
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    return QDBusConnection::sessionBus().call(ping, QDBus::Block, portalStartTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool portalOffers(const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, portalTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

SessionFacts probeSession(const QProcessEnvironment& environment)
{
    SessionFacts facts = SessionFacts::fromEnvironment(environment);
    const QList<EvdevKeyboard> keyboards = EvdevKeyboards::find({});
    facts.inputDevicesReadable = !keyboards.isEmpty();
    facts.realFnKey = std::any_of(keyboards.begin(), keyboards.end(), [](const EvdevKeyboard& each) { return each.hasFn; });
    if (!facts.isWayland())
        return facts;
    if (const auto connection = WaylandConnection::open(environment.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit()))
        facts.waylandGlobals = connection->globals();
    if (!portalRuns())
        return facts;
    facts.globalShortcutsPortal = portalOffers(QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
    facts.remoteDesktopPortal = portalOffers(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
    return facts;
}

} // namespace velnora
