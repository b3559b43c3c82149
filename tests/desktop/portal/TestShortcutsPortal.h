#pragma once

#include "desktop/portal/PortalShortcuts.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace velnora::test {

// The desktop's side of the GlobalShortcuts portal, as xdg-desktop-portal's frontend calls it.
// It binds whatever it is asked to and answers with a trigger description of its own choosing;
// the test drives it through ShortcutsPortalControl. Told to, it binds as KDE Plasma 5.27 does:
// the shortcuts passed to CreateSession, its trigger description their preferred trigger, while
// BindShortcuts only opens its settings.
class ShortcutsPortal : public QObject {
    Q_OBJECT

public:
    explicit ShortcutsPortal(QDBusConnection bus);

    // What the desktop was asked, one line per call: "bind 1 dictate 'Hold to dictate' CTRL+SHIFT+space",
    // "close 1" (session numbers count from 1 in the order the sessions were made); binding as
    // KDE does, "create 1 dictate 'Hold to dictate' CTRL+SHIFT+space" and "settings 1".
    QStringList record;
    uint bindResponse = 0;
    bool bindsAtCreation = false;
    QString chosenTrigger;
    QString lastSession;

    uint createSession(const QString& session, const QVariant& shortcuts, QVariantMap& results);
    uint bind(const QString& session, const PortalShortcuts& shortcuts, QVariantMap& results);
    void closeSession();
    void closedByClient(const QString& session);
    void press(bool down);
    void chooseTrigger(const QString& trigger);

Q_SIGNALS:
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void shortcutsChanged(const QDBusObjectPath& session, const QList<velnora::PortalShortcut>& shortcuts);

private:
    QString triggerFor(const QVariantMap& properties) const;
    QString line(const char* what, const QString& session, const PortalShortcut& shortcut) const;
    int number(const QString& session) const { return int(m_sessions.indexOf(session)) + 1; }

    QDBusConnection m_bus;
    QStringList m_sessions;
    QString m_lastBound;
};

class GlobalShortcutsImpl : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit GlobalShortcutsImpl(ShortcutsPortal& portal);
    uint version() const { return 1; }

public Q_SLOTS:
    uint CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
                       const QVariantMap& options, QVariantMap& results);
    uint BindShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QList<velnora::PortalShortcut>& shortcuts,
                       const QString& parentWindow, const QVariantMap& options, QVariantMap& results);

Q_SIGNALS:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void ShortcutsChanged(const QDBusObjectPath& session, const QList<velnora::PortalShortcut>& shortcuts);

private:
    ShortcutsPortal& m_portal;
};

// One session's object, which the frontend closes and hears closing from.
class SessionImpl : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version)

public:
    SessionImpl(QObject& session, ShortcutsPortal& portal, QString path);
    uint version() const { return 1; }

public Q_SLOTS:
    void Close();

Q_SIGNALS:
    void Closed();

private:
    ShortcutsPortal& m_portal;
    QString m_path;
};

// What the test tells the desktop to do.
class ShortcutsPortalControl : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velnora.test.ShortcutsPortal")

public:
    explicit ShortcutsPortalControl(ShortcutsPortal& portal);

public Q_SLOTS:
    void Press();
    void Release();
    // The user picks another trigger in the desktop's settings.
    void ChooseTrigger(const QString& trigger);
    // The desktop ends the newest session.
    void CloseSession();
    // How later binds are answered: 0 bound, 1 the user cancelled the dialog.
    void AnswerBinds(uint response);
    // Later sessions bind as KDE Plasma 5.27 does.
    void BindAtCreation();
    QStringList Record();

private:
    ShortcutsPortal& m_portal;
};

} // namespace velnora::test
