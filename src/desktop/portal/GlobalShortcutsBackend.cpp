#include "desktop/portal/GlobalShortcutsBackend.h"

#include "common/Log.h"
#include "common/PlatformTexts.h"
#include "desktop/portal/XdgTrigger.h"

#include <QDBusObjectPath>

namespace velnora {
namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// Why an answer other than success came: the user's refusal, or the call or portal failing.
QString whyNot(const QString& step, const PortalRequest::Answer& answer)
{
    if (answer.response == 1)
        return QStringLiteral("The desktop's shortcut dialog was cancelled; Velnora asks again when the shortcut changes or it restarts.");
    const QString detail = answer.error.isEmpty() ? QStringLiteral("response %1").arg(answer.response) : answer.error;
    return QStringLiteral("The desktop's shortcuts portal could not %1: %2").arg(step, detail);
}

// The portal answers with a string; newer portals may send an object path.
QString sessionHandle(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Ends a session at the portal; no answer is awaited.
void closeAt(const QDBusConnection& bus, const QString& session)
{
    QDBusConnection(bus).send(QDBusMessage::createMethodCall(PortalRequest::service, session, sessionInterface, QStringLiteral("Close")));
}

} // namespace

GlobalShortcutsBackend::GlobalShortcutsBackend(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_portalWatch(PortalRequest::service, bus, QDBusServiceWatcher::WatchForUnregistration)
{
    PortalShortcutTypes::registerTypes();
    m_bus.connect(PortalRequest::service, PortalRequest::path, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    m_bus.connect(PortalRequest::service, PortalRequest::path, shortcutsInterface, QStringLiteral("Deactivated"), this,
                  SLOT(onDeactivated(QDBusMessage)));
    m_bus.connect(PortalRequest::service, PortalRequest::path, shortcutsInterface, QStringLiteral("ShortcutsChanged"),
                  this, SLOT(onShortcutsChanged(QDBusMessage)));
    connect(&m_portalWatch, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (m_state != State::idle && m_state != State::refused)
            lose(QStringLiteral("The desktop portal went away."));
    });
}

GlobalShortcutsBackend::~GlobalShortcutsBackend()
{
    if (!m_session.isEmpty())
        closeAt(m_bus, m_session);
}

bool GlobalShortcutsBackend::isTrusted() const { return m_bus.isConnected() && m_state != State::refused; }

bool GlobalShortcutsBackend::createTap(Handler handler)
{
    if (!m_bus.isConnected()) {
        log::error(QStringLiteral("No session bus: the desktop's shortcuts portal cannot be reached."));
        return false;
    }
    m_handler = std::move(handler);
    enable();
    return true;
}

bool GlobalShortcutsBackend::isEnabled() const
{
    return m_handler && (m_state == State::opening || m_state == State::binding || m_state == State::bound);
}

void GlobalShortcutsBackend::enable()
{
    if (m_handler && m_state == State::idle)
        openSession();
}

void GlobalShortcutsBackend::requestAccess()
{
    if (m_state != State::refused)
        return;
    setState(State::idle);
    m_failureLogged = false;
    if (m_handler)
        openSession();
}

void GlobalShortcutsBackend::watch(const Shortcut& shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    if (m_state == State::refused)
        setState(State::idle);
    if (!m_handler)
        return;
    closeSession();
    openSession();
}

// The desktop binds whatever it lets the user choose for fn; the fn key's own texts apply.
FnRoleKey GlobalShortcutsBackend::fnRoleKey() const { return FnRoleKeys::fn; }

bool GlobalShortcutsBackend::isKeyDown(qint64 keyCode) const { return m_active && keyCode == m_shortcut.keyCode; }

quint64 GlobalShortcutsBackend::currentFlags() const
{
    if (!m_active)
        return 0;
    return m_shortcut.modifiers | (m_shortcut.isFnKey() ? ModifierBits::fn : 0);
}

std::optional<QString> GlobalShortcutsBackend::desktopTrigger() const
{
    if (!isBound())
        return std::nullopt;
    return m_triggerDescription;
}

// The shortcut as the desktop is asked for it; without a preferred trigger (the fn key) the
// desktop leaves the key to the user.
PortalShortcuts GlobalShortcutsBackend::shortcuts() const
{
    QVariantMap properties{{QStringLiteral("description"), shortcutDescription}};
    if (const auto trigger = XdgTrigger::fromShortcut(m_shortcut))
        properties.insert(QStringLiteral("preferred_trigger"), *trigger);
    return {{shortcutId, properties}};
}

void GlobalShortcutsBackend::openSession()
{
    const quint64 generation = ++m_generation;
    setState(State::opening);
    PortalRequest::call(
        m_bus, shortcutsInterface, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), PortalRequest::newToken()},
         {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts())}},
        [this, generation](const PortalRequest::Answer& answer) { sessionCreated(generation, answer); }, this);
}

void GlobalShortcutsBackend::sessionCreated(quint64 generation, const PortalRequest::Answer& answer)
{
    const QString session = sessionHandle(answer.results.value(QStringLiteral("session_handle")));
    if (generation != m_generation) {
        // Given up on while it was being made: nothing will use it.
        if (answer.response == 0 && !session.isEmpty())
            closeAt(m_bus, session);
        return;
    }
    if (answer.response != 0 || session.isEmpty()) {
        fail(answer.response == 1 ? State::refused : State::idle, whyNot(QStringLiteral("open a session"), answer));
        return;
    }
    m_session = session;
    m_bus.connect(PortalRequest::service, m_session, sessionInterface, QStringLiteral("Closed"), this,
                  SLOT(onSessionClosed(QDBusMessage)));
    setTriggerDescription(QString());
    m_registeredAtCreation = takeTriggerFrom(answer.results.value(QStringLiteral("shortcuts")));
    // Bound with a key already: BindShortcuts would only open the desktop's settings.
    if (m_registeredAtCreation && !m_triggerDescription.isEmpty()) {
        m_failureLogged = false;
        settle();
        return;
    }
    bind();
}

void GlobalShortcutsBackend::bind()
{
    setState(State::binding);
    const quint64 generation = m_generation;
    PortalRequest::call(
        m_bus, shortcutsInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts()), QString()}, {},
        [this, generation](const PortalRequest::Answer& answer) { bound(generation, answer); }, this);
}

void GlobalShortcutsBackend::bound(quint64 generation, const PortalRequest::Answer& answer)
{
    if (generation != m_generation)
        return;
    // A desktop that took the shortcut with the session reports its key through ShortcutsChanged
    // once the user picks one, whatever its BindShortcuts answered.
    if (answer.response != 0 && !m_registeredAtCreation) {
        closeSession();
        fail(answer.response == 1 ? State::refused : State::idle, whyNot(QStringLiteral("bind the shortcut"), answer));
        return;
    }
    m_failureLogged = false;
    takeTriggerFrom(answer.results.value(QStringLiteral("shortcuts")));
    settle();
}

void GlobalShortcutsBackend::settle()
{
    setState(State::bound);
    if (m_triggerDescription.isEmpty())
        log::info(QStringLiteral("The desktop bound the shortcut to no key yet: ") + PlatformTexts::pickShortcutKey.toString());
    else
        log::info(QStringLiteral("The desktop bound the shortcut: %1").arg(m_triggerDescription));
}

void GlobalShortcutsBackend::closeSession()
{
    if (!m_session.isEmpty())
        closeAt(m_bus, m_session);
    forget();
}

// Answers still on their way belong to the session given up, and its key is no longer held.
void GlobalShortcutsBackend::forget()
{
    ++m_generation;
    if (!m_session.isEmpty()) {
        m_bus.disconnect(PortalRequest::service, m_session, sessionInterface, QStringLiteral("Closed"), this,
                         SLOT(onSessionClosed(QDBusMessage)));
        m_session.clear();
    }
    m_active = false;
    setState(State::idle);
}

// The tap hears of it as a keyboard gone away; its enable() opens a new session.
void GlobalShortcutsBackend::lose(const QString& why)
{
    log::info(why);
    forget();
    deliver({EventType::SourceDisabled});
}

void GlobalShortcutsBackend::fail(State state, const QString& why)
{
    // A portal that keeps failing is retried every health check: say so once.
    if (!m_failureLogged || state == State::refused)
        log::error(why);
    m_failureLogged = true;
    setState(state);
}

void GlobalShortcutsBackend::setState(State state)
{
    const bool wasBound = isBound();
    m_state = state;
    if (wasBound == isBound())
        return;
    Q_EMIT isBoundChanged();
    if (onDesktopTriggerChanged)
        onDesktopTriggerChanged();
}

bool GlobalShortcutsBackend::takeTriggerFrom(const QVariant& shortcuts)
{
    for (const PortalShortcut& shortcut : PortalShortcutTypes::fromVariant(shortcuts)) {
        if (shortcut.id == shortcutId) {
            setTriggerDescription(shortcut.properties.value(QStringLiteral("trigger_description")).toString());
            return true;
        }
    }
    return false;
}

void GlobalShortcutsBackend::setTriggerDescription(const QString& description)
{
    if (description == m_triggerDescription)
        return;
    m_triggerDescription = description;
    Q_EMIT triggerDescriptionChanged();
    if (isBound() && onDesktopTriggerChanged)
        onDesktopTriggerChanged();
}

void GlobalShortcutsBackend::onActivated(const QDBusMessage& message)
{
    if (isOurs(message))
        press(true);
}

void GlobalShortcutsBackend::onDeactivated(const QDBusMessage& message)
{
    if (isOurs(message))
        press(false);
}

void GlobalShortcutsBackend::onShortcutsChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 2 && sessionHandle(arguments[0]) == m_session && !m_session.isEmpty())
        takeTriggerFrom(arguments[1]);
}

void GlobalShortcutsBackend::onSessionClosed(const QDBusMessage& message)
{
    if (message.path() == m_session && !m_session.isEmpty())
        lose(QStringLiteral("The desktop closed the shortcut's session."));
}

// Activated and Deactivated carry the session, the shortcut's id, a timestamp and options.
bool GlobalShortcutsBackend::isOurs(const QDBusMessage& message) const
{
    const QVariantList arguments = message.arguments();
    return m_state == State::bound && arguments.size() >= 2 && sessionHandle(arguments[0]) == m_session
        && arguments[1].toString() == shortcutId;
}

// The trigger going down and up, as the stored shortcut's key would on a keyboard; the fn key
// and a key held alone report themselves as modifier keys do.
void GlobalShortcutsBackend::press(bool down)
{
    if (!down && !m_active)
        return;
    const bool repeat = down && m_active;
    m_active = down;
    if (m_shortcut.isHeldAlone()) {
        if (!repeat)
            deliver({EventType::FlagsChanged, m_shortcut.keyCode, currentFlags(), false, down});
        return;
    }
    deliver({down ? EventType::KeyDown : EventType::KeyUp, m_shortcut.keyCode, m_shortcut.modifiers, repeat});
}

void GlobalShortcutsBackend::deliver(const Event& event)
{
    if (const Handler handler = m_handler)
        handler(event);
}

} // namespace velnora
