#pragma once

#include "desktop/KeyboardBackend.h"
#include "desktop/portal/PortalRequest.h"
#include "desktop/portal/PortalShortcuts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

namespace velnora {

// The shortcut bound through the desktop's GlobalShortcuts portal, where Wayland lets no client
// see keys: the desktop reports the bound shortcut going down (Activated) and up (Deactivated),
// and those arrive as the shortcut's own key events so the hold delay and both modes work as
// with any keyboard. The portal binds once per session, so a new shortcut opens a new session.
// The shortcut goes with the session's creation, where KDE Plasma 5.27 takes it (its BindShortcuts
// only opens its settings); BindShortcuts follows only when the desktop bound no key then, as
// portals that bind there do. The desktop may let the user pick another trigger; what it chose
// is kept for display.
class GlobalShortcutsBackend final : public QObject, public KeyboardBackend {
    Q_OBJECT
    Q_PROPERTY(bool isBound READ isBound NOTIFY isBoundChanged)
    Q_PROPERTY(QString triggerDescription READ triggerDescription NOTIFY triggerDescriptionChanged)

public:
    static inline const QString shortcutId = QStringLiteral("dictate");
    static inline const QString shortcutDescription = QStringLiteral("Hold to dictate");

    explicit GlobalShortcutsBackend(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
    ~GlobalShortcutsBackend() override;

    // Trusted until the desktop refuses the binding: the desktop asks the user when binding,
    // which happens only once keys are asked for.
    bool isTrusted() const override;
    bool createTap(Handler handler) override;
    // While a session is bound or on its way.
    bool isEnabled() const override;
    void enable() override;
    void watch(const Shortcut& shortcut) override;
    FnRoleKey fnRoleKey() const override;
    bool isKeyDown(qint64 keyCode) const override;
    quint64 currentFlags() const override;
    void requestAccess() override;
    std::optional<QString> desktopTrigger() const override;

    bool isBound() const { return m_state == State::bound; }
    // How the desktop says the shortcut is triggered, as it chose or the user picked; empty
    // until bound.
    const QString& triggerDescription() const { return m_triggerDescription; }

Q_SIGNALS:
    void isBoundChanged();
    void triggerDescriptionChanged();

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);
    void onDeactivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class State { idle, opening, binding, bound, refused };

    void openSession();
    void sessionCreated(quint64 generation, const PortalRequest::Answer& answer);
    void bind();
    void bound(quint64 generation, const PortalRequest::Answer& answer);
    void settle();
    void closeSession();
    void forget();
    void lose(const QString& why);
    void fail(State state, const QString& why);
    void setState(State state);
    // Takes the trigger of ours that `shortcuts` lists; false when it lists none of ours.
    bool takeTriggerFrom(const QVariant& shortcuts);
    void setTriggerDescription(const QString& description);
    PortalShortcuts shortcuts() const;
    void press(bool down);
    void deliver(const Event& event);
    bool isOurs(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher m_portalWatch;
    Shortcut m_shortcut;
    Handler m_handler;
    State m_state = State::idle;
    // Answers for a session given up on are recognised by an older generation.
    quint64 m_generation = 0;
    QString m_session;
    QString m_triggerDescription;
    // The desktop took the shortcut when the session was made, whatever its BindShortcuts does.
    bool m_registeredAtCreation = false;
    bool m_active = false;
    bool m_failureLogged = false;
};

} // namespace velnora
