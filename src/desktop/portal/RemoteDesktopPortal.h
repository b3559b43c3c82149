#pragma once

#include "common/Preferences.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class QDBusServiceWatcher;

namespace velnora {

// A keyboard session of the desktop's RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop).
// The session is asked for on the first take rather than at start-up: the desktop shows the user
// a dialog for it, which should answer something the user did, and a user who never dictates is
// never asked. It is then kept for the life of the service, so the dialog comes once per run; on
// portals of version 2 (xdg-desktop-portal 1.17 and later) the restore token kept in the
// preferences spares the dialog on later runs too. A session the desktop closes, or a portal that
// goes away, is asked for again on the next take.
class RemoteDesktopPortal final : public QObject {
    Q_OBJECT

public:
    static constexpr quint32 keyboardDevice = 1;
    static const QString restoreTokenKey;

    explicit RemoteDesktopPortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~RemoteDesktopPortal() override;

    // Whether the portal is on the bus and the desktop has not refused a session.
    bool isUsable() const;
    bool wasRefused() const { return m_refused; }
    // The user may be asked again: the next text starts a session.
    void allowAskingAgain() { m_refused = false; }
    // Starts a session unless one is running; false when there is none to type through.
    bool ensureSession();
    bool hasSession() const { return !m_session.isEmpty(); }
    // True once after each session the desktop started: its keyboard may not be ready yet.
    bool takeNewSession() { return std::exchange(m_newSession, false); }
    // How many key events the portal has taken so far.
    quint64 acceptedEvents() const { return m_accepted; }
    // Key events into the session: by keysym (the desktop finds the key), or by evdev key code.
    bool keysym(quint32 keysym, bool pressed);
    bool keycode(int evdevCode, bool pressed);

private Q_SLOTS:
    void onSessionClosed(const QVariantMap& details);

private:
    std::optional<QVariantMap> request(const QString& method, const QVariantList& arguments, const QVariantMap& options);
    bool notify(const QString& method, int code, bool pressed);
    void forgetSession();
    bool start();

    Preferences m_preferences;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QString m_session;
    bool m_refused = false;
    bool m_newSession = false;
    quint64 m_accepted = 0;
    bool m_portalGone = false;
};

} // namespace velnora
