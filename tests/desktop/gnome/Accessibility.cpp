/*
 * Test helper that speaks AT-SPI over D-Bus. The constructor asks the session bus's org.a11y.Bus
 * for the accessibility bus address and opens a uniquely named connection to it, which the
 * destructor closes. application picks a child of the registry root by name; find searches below
 * an object, depth-first, by role, part of the name and optionally focus; name, role, hasState,
 * act and text each send a single method call on that connection. Each query turns a failed reply
 * into an empty, zero, false or nullopt answer.
 */
#include "Accessibility.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace velnora::test {
namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// Only builds the message; callers send it on m_bus.
QDBusMessage call(const Accessible& object, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

Accessibility::Accessibility(const QDBusConnection& sessionBus)
{
    const QDBusReply<QString> address = QDBusConnection(sessionBus).call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    // Without an address, m_name stays empty and no connection is opened.
    if (!address.isValid())
        return;
    // A fresh name per instance: connecting under an existing name would hand back that same
    // connection, which one destructor would then close for both.
    static int connections = 0;
    m_name = QStringLiteral("accessibility%1").arg(++connections);
    m_bus = QDBusConnection::connectToBus(address.value(), m_name);
}

Accessibility::~Accessibility()
{
    // Only a connection that was actually opened is closed.
    if (!m_name.isEmpty())
        QDBusConnection::disconnectFromBus(m_name);
}

// One child at a time: GTK 4 answers GetChildAtIndex, not GetChildren.
QList<Accessible> Accessibility::children(const Accessible& object) const
{
    QList<Accessible> result;
    // The count comes from the ChildCount property read through Properties.Get.
    const QDBusReply<QDBusVariant> count = QDBusConnection(m_bus).call(
        call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {accessibleInterface, QStringLiteral("ChildCount")}));
    if (!count.isValid())
        return result;
    for (int index = 0; index < count.value().variant().toInt(); ++index) {
        const QDBusMessage reply =
            QDBusConnection(m_bus).call(call(object, accessibleInterface, QStringLiteral("GetChildAtIndex"), {index}));
        // A child whose reply failed is skipped, so the list can be shorter than ChildCount.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        QString service;
        QDBusObjectPath path;
        // Each child is a (service, object path) structure.
        const QDBusArgument child = reply.arguments().constFirst().value<QDBusArgument>();
        child.beginStructure();
        child >> service >> path;
        child.endStructure();
        result.append({service, path.path()});
    }
    return result;
}

std::optional<Accessible> Accessibility::application(const QString& name) const
{
    const Accessible root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Accessible& application : children(root)) {
        // The first application whose Name matches exactly wins.
        if (this->name(application) == name)
            return application;
    }
    return std::nullopt;
}

std::optional<Accessible> Accessibility::find(const Accessible& root, const QList<int>& roles, const QString& name,
                                              bool focused) const
{
    for (const Accessible& child : children(root)) {
        // A matching child is returned before its subtree is searched; the name test is a
        // substring test, so an empty name matches any child of a listed role.
        if (roles.contains(role(child)) && this->name(child).contains(name) && (!focused || isFocused(child)))
            return child;
        if (const auto found = find(child, roles, name, focused))
            return found;
    }
    return std::nullopt;
}

QString Accessibility::name(const Accessible& object) const
{
    const QDBusReply<QDBusVariant> reply = QDBusConnection(m_bus).call(
        call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {accessibleInterface, QStringLiteral("Name")}));
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

int Accessibility::role(const Accessible& object) const
{
    const QDBusReply<uint> reply = QDBusConnection(m_bus).call(call(object, accessibleInterface, QStringLiteral("GetRole")));
    // A failed call yields role 0.
    return reply.isValid() ? int(reply.value()) : 0;
}

bool Accessibility::hasState(const Accessible& object, int state) const
{
    const QDBusMessage reply = QDBusConnection(m_bus).call(call(object, accessibleInterface, QStringLiteral("GetState")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QList<uint> words;
    reply.arguments().constFirst().value<QDBusArgument>() >> words;
    // GetState returns 32-bit words, so state N is bit N % 32 of word N / 32; state 40, for
    // example, is bit 8 of word 1. A state past the last word reads as false.
    return words.size() > state / 32 && (words[state / 32] >> (state % 32)) & 1;
}

bool Accessibility::act(const Accessible& object) const
{
    // GTK 4 answers false even for an action it runs: the answer itself is what counts.
    return QDBusConnection(m_bus)
               .call(call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0}))
               .type()
        == QDBusMessage::ReplyMessage;
}

std::optional<QString> Accessibility::text(const Accessible& object) const
{
    const QDBusReply<QString> reply = QDBusConnection(m_bus).call(
        call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1}));
    return reply.isValid() ? std::optional<QString>(reply.value()) : std::nullopt;
}

} // namespace velnora::test
