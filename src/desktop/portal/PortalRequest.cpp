#include "desktop/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>

namespace velnora {
namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts a request's object: the caller's unique name without its ':' and with
// '_' for '.', then the token.
QString handleFor(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

PortalRequest::PortalRequest(const QDBusConnection& bus, QString handle, Handler handler, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_handle(std::move(handle))
    , m_handler(std::move(handler))
{
    m_bus.connect(service, m_handle, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

QString PortalRequest::newToken()
{
    static quint64 next = 0;
    return QStringLiteral("velnora%1").arg(++next);
}

void PortalRequest::call(const QDBusConnection& bus, const QString& interface, const QString& method,
                         const QVariantList& arguments, QVariantMap options, Handler handler, QObject* parent)
{
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    auto* request = new PortalRequest(bus, handleFor(bus, token), std::move(handler), parent);

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(QVariantList(arguments) << options);
    auto* watcher = new QDBusPendingCallWatcher(request->m_bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError())
            request->finish({2, {}, reply.error().message()});
    });
}

void PortalRequest::onResponse(uint response, const QVariantMap& results) { finish({response, results, {}}); }

void PortalRequest::finish(const Answer& answer)
{
    m_bus.disconnect(service, m_handle, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    const Handler handler = std::move(m_handler);
    m_handler = {};
    deleteLater();
    if (handler)
        handler(answer);
}

} // namespace velnora
