#include "desktop/portal/RemoteDesktopPortal.h"

#include "common/Log.h"
#include "desktop/portal/PortalRequest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>

namespace velnora {
namespace {

const QString& service = PortalRequest::service;
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Persist the permission until the user revokes it.
constexpr uint persistUntilRevoked = 2;

QDBusMessage portalCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, PortalRequest::path, remoteDesktop, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

const QString RemoteDesktopPortal::restoreTokenKey = QStringLiteral("remoteDesktopRestoreToken");

RemoteDesktopPortal::RemoteDesktopPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_watcher(new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_portalGone = true;
        forgetSession();
    });
}

RemoteDesktopPortal::~RemoteDesktopPortal()
{
    if (!m_session.isEmpty())
        m_bus.call(QDBusMessage::createMethodCall(service, m_session, sessionInterface, QStringLiteral("Close")));
}

bool RemoteDesktopPortal::isUsable() const
{
    return !m_refused && m_bus.isConnected() && m_bus.interface()->isServiceRegistered(service);
}

bool RemoteDesktopPortal::ensureSession()
{
    if (!m_session.isEmpty())
        return true;
    if (!isUsable())
        return false;
    return start();
}

bool RemoteDesktopPortal::start()
{
    const auto created = request(QStringLiteral("CreateSession"), {},
                                 {{QStringLiteral("session_handle_token"), PortalRequest::newToken()}});
    if (!created)
        return false;
    // A string by the portal's description; some portals send an object path.
    const QVariant handle = created->value(QStringLiteral("session_handle"));
    const QString session = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
        ? handle.value<QDBusObjectPath>().path()
        : handle.toString();
    if (session.isEmpty()) {
        log::error(QStringLiteral("The RemoteDesktop portal created no session to type through."));
        return false;
    }
    m_bus.connect(service, session, sessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed(QVariantMap)));
    m_session = session;

    // Portals of version 1 (xdg-desktop-portal 1.16 and older) drop both options.
    QVariantMap devices{{QStringLiteral("types"), keyboardDevice}, {QStringLiteral("persist_mode"), persistUntilRevoked}};
    const QString stored = m_preferences.stringValue(restoreTokenKey).value_or(QString());
    if (!stored.isEmpty())
        devices.insert(QStringLiteral("restore_token"), stored);
    const QVariant path = QVariant::fromValue(QDBusObjectPath(session));
    if (!request(QStringLiteral("SelectDevices"), {path}, devices)) {
        forgetSession();
        return false;
    }
    const auto started = request(QStringLiteral("Start"), {path, QString()}, {});
    if (!started) {
        forgetSession();
        return false;
    }
    if ((started->value(QStringLiteral("devices")).toUInt() & keyboardDevice) == 0) {
        log::error(QStringLiteral("The desktop shared no keyboard with Velnora: typing is off. Press Grant in "
                                  "Velnora's settings → Permissions to be asked again."));
        m_refused = true;
        forgetSession();
        return false;
    }
    const QString token = started->value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty())
        m_preferences.setValue(restoreTokenKey, token);
    m_newSession = true;
    return true;
}

std::optional<QVariantMap> RemoteDesktopPortal::request(const QString& method, const QVariantList& arguments,
                                                        const QVariantMap& options)
{
    std::optional<PortalRequest::Answer> answer;
    m_portalGone = false;
    {
        // The request ends with this scope: an answer after it is not waited for any more.
        QObject waiting;
        PortalRequest::call(m_bus, remoteDesktop, method, arguments, options,
                            [&answer](const PortalRequest::Answer& given) { answer = given; }, &waiting);
        // The user answers the desktop's dialog in their own time; only an answer or the portal
        // leaving the bus ends the wait.
        QEventLoop loop;
        while (!answer && !m_portalGone)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!answer) {
        log::error(QStringLiteral("The RemoteDesktop portal left the bus before answering %1.").arg(method));
        return std::nullopt;
    }
    if (!answer->error.isEmpty()) {
        log::error(QStringLiteral("The RemoteDesktop portal failed %1: %2").arg(method, answer->error));
        return std::nullopt;
    }
    if (answer->response != 0) {
        // Only the user's "no" (1) turns typing off; any other end is the desktop's failure,
        // and the next take asks again.
        if (method == QStringLiteral("Start") && answer->response == 1) {
            m_refused = true;
            log::error(QStringLiteral("The desktop refused Velnora's request to type (RemoteDesktop portal): typing is "
                                      "off. Press Grant in Velnora's settings → Permissions to be asked again."));
        } else {
            log::error(QStringLiteral("The RemoteDesktop portal failed %1 (response %2); the next take asks again.")
                           .arg(method)
                           .arg(answer->response));
        }
        return std::nullopt;
    }
    return answer->results;
}

void RemoteDesktopPortal::onSessionClosed(const QVariantMap&)
{
    log::info(QStringLiteral("The desktop closed the typing session; the next take asks for a new one."));
    forgetSession();
}

void RemoteDesktopPortal::forgetSession()
{
    if (!m_session.isEmpty())
        m_bus.disconnect(service, m_session, sessionInterface, QStringLiteral("Closed"), this,
                         SLOT(onSessionClosed(QVariantMap)));
    m_session.clear();
}

bool RemoteDesktopPortal::keysym(quint32 keysym, bool pressed)
{
    return notify(QStringLiteral("NotifyKeyboardKeysym"), int(keysym), pressed);
}

bool RemoteDesktopPortal::keycode(int evdevCode, bool pressed)
{
    return notify(QStringLiteral("NotifyKeyboardKeycode"), evdevCode, pressed);
}

bool RemoteDesktopPortal::notify(const QString& method, int code, bool pressed)
{
    if (m_session.isEmpty())
        return false;
    const QDBusMessage reply = m_bus.call(
        portalCall(method, {QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap(), code, uint(pressed ? 1 : 0)}));
    if (reply.type() == QDBusMessage::ReplyMessage) {
        ++m_accepted;
        return true;
    }
    // A session the portal no longer knows is asked for again on the next take.
    log::error(QStringLiteral("The RemoteDesktop portal refused a key: ") + reply.errorMessage());
    forgetSession();
    return false;
}

} // namespace velnora
