#pragma once

#include "shell/SessionBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace velnora::test {

// A desktop with the GlobalShortcuts portal: xdg-desktop-portal's own frontend on a private bus
// that activates nothing, finding the test's desktop side through a .portal file.
class PortalDesktop {
public:
    PortalDesktop();
    ~PortalDesktop();

    // Whether the bus, the desktop side and the frontend all came up.
    bool isReady() const { return m_ready; }
    QDBusConnection& bus() { return m_connection; }
    QString address() const { return m_daemon ? m_daemon->address() : QString(); }

    bool startFrontend();
    void stopFrontend();

    // Calls the test desktop's control method; false when the call failed.
    bool control(const QString& method, const QVariantList& arguments = {});
    // What the desktop was asked so far (see ShortcutsPortal::record).
    QStringList record();

private:
    bool waitForName(const QString& name);
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
    std::unique_ptr<SessionBus> m_daemon;
    QString m_connectionName;
    QDBusConnection m_connection{QString()};
    QProcess m_desktop;
    QProcess m_frontend;
    bool m_ready = false;
};

} // namespace velnora::test
