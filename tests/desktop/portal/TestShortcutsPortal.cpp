/*
 * Runs as its own process on the session bus and acts as a scripted desktop backend for the
 * GlobalShortcuts portal in tests. The frontend's calls arrive through the GlobalShortcutsImpl and
 * SessionImpl adaptors, which forward them to ShortcutsPortal. ShortcutsPortal records each call
 * as a line of text and answers from fields that the test sets through the ShortcutsPortalControl
 * adaptor. Sessions are numbered in the order they were made, and CloseSession ends the newest
 * one. Press, Release and ChooseTrigger signal on the session bound last. bindsAtCreation and
 * bindResponse are read at call time, so they change only the calls made after the test sets them.
 */
#include "TestShortcutsPortal.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDateTime>

namespace velnora::test {

ShortcutsPortal::ShortcutsPortal(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

// Answered with the session's shortcuts, as desktops do: the frontend passes them on. Desktops
// that follow the portal's description have none yet.
uint ShortcutsPortal::createSession(const QString& session, const QVariant& shortcuts, QVariantMap& results)
{
    // A session's position in m_sessions gives its number in the recorded lines, so the first
    // session made is 1.
    m_sessions << session;
    // Each session gets its own child object at its own path, carrying the Session interface, so
    // the frontend can close it and hear it closed; the portal owns that object as its parent.
    auto* object = new QObject(this);
    new SessionImpl(*object, *this, session);
    m_bus.registerObject(session, object);
    lastSession = session;
    PortalShortcuts answered;
    // Only in create-time binding mode are the requested shortcuts bound here, and each is
    // answered with its preferred trigger as its trigger description; otherwise the answer is an
    // empty shortcut list.
    if (bindsAtCreation) {
        for (const PortalShortcut& shortcut : PortalShortcutTypes::fromVariant(shortcuts)) {
            record << line("create", session, shortcut);
            answered.append({shortcut.id, {{QStringLiteral("trigger_description"),
                                            shortcut.properties.value(QStringLiteral("preferred_trigger")).toString()}}});
        }
        m_lastBound = session;
    }
    results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(answered));
    return 0;
}

uint ShortcutsPortal::bind(const QString& session, const PortalShortcuts& shortcuts, QVariantMap& results)
{
    // In create-time binding mode a bind only opens settings: nothing is bound anew, results stay
    // empty, and m_lastBound keeps the value createSession gave it.
    if (bindsAtCreation) {
        record << QStringLiteral("settings %1").arg(number(session));
        return bindResponse;
    }
    PortalShortcuts answered;
    for (const PortalShortcut& shortcut : shortcuts) {
        record << line("bind", session, shortcut);
        answered.append({shortcut.id, {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                                       {QStringLiteral("trigger_description"), triggerFor(shortcut.properties)}}});
    }
    // A refused bind still leaves its lines in the record, but it neither makes the session the
    // last bound one nor fills results.
    if (bindResponse != 0)
        return bindResponse;
    m_lastBound = session;
    results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(answered));
    return 0;
}

QString ShortcutsPortal::line(const char* what, const QString& session, const PortalShortcut& shortcut) const
{
    const QString description = shortcut.properties.value(QStringLiteral("description")).toString();
    const QString preferred = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
    // The three-argument arg fills %3, %4 and %5 at once, and trimmed drops the trailing space
    // left when there is no preferred trigger. Example: "bind", session 1, id dictate, description
    // "Hold to dictate" and preferred CTRL+SHIFT+space give "bind 1 dictate 'Hold to dictate'
    // CTRL+SHIFT+space".
    return QStringLiteral("%1 %2 %3 '%4' %5").arg(QLatin1String(what)).arg(number(session)).arg(shortcut.id, description, preferred).trimmed();
}

// The user's own choice wins; else the desktop takes the preferred trigger, or asks for one.
QString ShortcutsPortal::triggerFor(const QVariantMap& properties) const
{
    if (!chosenTrigger.isEmpty())
        return chosenTrigger;
    const QString preferred = properties.value(QStringLiteral("preferred_trigger")).toString();
    // Example: with no chosen trigger, a preferred trigger of CTRL+SHIFT+space is described as
    // "Press CTRL+SHIFT+space", and an empty one as "Unassigned".
    return preferred.isEmpty() ? QStringLiteral("Unassigned") : QStringLiteral("Press ") + preferred;
}

void ShortcutsPortal::closeSession()
{
    // Ends the newest session from the desktop's side by emitting Closed on its adaptor; it does
    // nothing when no object is registered at that path.
    QObject* object = m_bus.objectRegisteredAt(lastSession);
    if (auto* session = object ? object->findChild<SessionImpl*>() : nullptr)
        Q_EMIT session->Closed();
}

void ShortcutsPortal::closedByClient(const QString& session)
{
    // Only recorded: the session's object stays registered on the bus.
    record << QStringLiteral("close %1").arg(number(session));
}

void ShortcutsPortal::press(bool down)
{
    const QDBusObjectPath session(m_lastBound);
    // Portal timestamps are in microseconds, hence milliseconds since the epoch times 1000.
    const qulonglong now = qulonglong(QDateTime::currentMSecsSinceEpoch()) * 1000;
    // Both signals carry the last bound session and the fixed shortcut id dictate, and
    // GlobalShortcutsImpl relays them to the frontend.
    if (down)
        Q_EMIT activated(session, QStringLiteral("dictate"), now, {});
    else
        Q_EMIT deactivated(session, QStringLiteral("dictate"), now, {});
}

void ShortcutsPortal::chooseTrigger(const QString& trigger)
{
    // Stored so that later binds describe the trigger with it instead of the preferred one; the
    // signal reports the change for dictate on the last bound session.
    chosenTrigger = trigger;
    Q_EMIT shortcutsChanged(QDBusObjectPath(m_lastBound),
                            {{QStringLiteral("dictate"), {{QStringLiteral("trigger_description"), trigger}}}});
}

GlobalShortcutsImpl::GlobalShortcutsImpl(ShortcutsPortal& portal)
    : QDBusAbstractAdaptor(&portal)
    , m_portal(portal)
{
    // The adaptor re-emits the portal's signals under the interface's own signal names, and this
    // is how they reach the bus.
    connect(&portal, &ShortcutsPortal::activated, this, &GlobalShortcutsImpl::Activated);
    connect(&portal, &ShortcutsPortal::deactivated, this, &GlobalShortcutsImpl::Deactivated);
    connect(&portal, &ShortcutsPortal::shortcutsChanged, this, &GlobalShortcutsImpl::ShortcutsChanged);
}

uint GlobalShortcutsImpl::CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&,
                                        const QVariantMap& options, QVariantMap& results)
{
    // The shortcuts option is passed on still wrapped in a variant, and createSession decodes it
    // only when it binds at creation.
    return m_portal.createSession(session.path(), options.value(QStringLiteral("shortcuts")), results);
}

uint GlobalShortcutsImpl::BindShortcuts(const QDBusObjectPath&, const QDBusObjectPath& session,
                                        const QList<PortalShortcut>& shortcuts, const QString&, const QVariantMap&,
                                        QVariantMap& results)
{
    return m_portal.bind(session.path(), shortcuts, results);
}

SessionImpl::SessionImpl(QObject& session, ShortcutsPortal& portal, QString path)
    : QDBusAbstractAdaptor(&session)
    , m_portal(portal)
    , m_path(std::move(path))
{
}

void SessionImpl::Close() { m_portal.closedByClient(m_path); }

ShortcutsPortalControl::ShortcutsPortalControl(ShortcutsPortal& portal)
    : QDBusAbstractAdaptor(&portal)
    , m_portal(portal)
{
}

void ShortcutsPortalControl::Press() { m_portal.press(true); }
void ShortcutsPortalControl::Release() { m_portal.press(false); }
void ShortcutsPortalControl::ChooseTrigger(const QString& trigger) { m_portal.chooseTrigger(trigger); }
void ShortcutsPortalControl::CloseSession() { m_portal.closeSession(); }
// bind reads this on each later call, and a nonzero value makes those binds fail with that
// response.
void ShortcutsPortalControl::AnswerBinds(uint response) { m_portal.bindResponse = response; }
// No call switches the mode back, so it holds for the rest of the process.
void ShortcutsPortalControl::BindAtCreation() { m_portal.bindsAtCreation = true; }
QStringList ShortcutsPortalControl::Record() { return m_portal.record; }

} // namespace velnora::test

// Usage: test_shortcuts_portal BUS_NAME, on the bus in DBUS_SESSION_BUS_ADDRESS.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    // Registered before any call can carry PortalShortcut lists over the bus.
    velnora::PortalShortcutTypes::registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    velnora::test::ShortcutsPortal portal(bus);
    // Both adaptors are parented to portal, so they are served at its object path and freed with
    // it.
    new velnora::test::GlobalShortcutsImpl(portal);
    new velnora::test::ShortcutsPortalControl(portal);
    // The object is registered before the name is claimed, so a frontend waiting for the name
    // finds the object already there; either failure exits with 1, and a wrong argument count
    // exits with 2.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal)
        || !bus.registerService(QString::fromLocal8Bit(argv[1])))
        return 1;
    return QCoreApplication::exec();
}
