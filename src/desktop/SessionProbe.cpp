#include "desktop/SessionProbe.h"

#include "desktop/evdev/EvdevKeyboards.h"
#include "desktop/wayland/WaylandConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>

namespace velnora {
namespace {

// A portal backend that never answers must not hold up the start.
constexpr int portalTimeoutMs = 2000;

bool portalOffers(const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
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
    facts.globalShortcutsPortal = portalOffers(QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
    facts.remoteDesktopPortal = portalOffers(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
    return facts;
}

} // namespace velnora
