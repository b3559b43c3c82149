#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velnora::test {

class SessionBus;

// A headless KDE Plasma session of the test's own: kwin_wayland on a virtual output with
// XWayland on an X display it was handed, a private session bus, and xdg-desktop-portal with
// the KDE backend (RemoteDesktop, GlobalShortcuts) on it. Nothing of the machine's own session
// is used or touched.
class KWinSession {
public:
    KWinSession();
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    // Empty once everything runs; else why the session could not start.
    const QString& error() const { return m_error; }
    // Whether the stack is installed at all (scripts/packages/kde.list); the tests skip without it.
    static bool isInstalled();

    // The Wayland socket's absolute path, and XWayland's display (":N").
    const QByteArray& waylandSocket() const { return m_socket; }
    const QByteArray& xDisplay() const { return m_xDisplay; }
    QString busAddress() const;
    QDBusConnection bus() const { return m_connection; }
    // `base` as a KDE Wayland session's programs see it: the session's bus, sockets and desktop
    // names.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // The folder holding the session's runtime files and logs.
    QString filePath(const QString& name) const { return m_runtime.filePath(name); }
    // KWin's log so far, for failure messages.
    QString log() const;
    // What KDE's portal backend logged so far: it logs every call it takes.
    QString kdePortalLog() const;

private:
    bool start();
    bool bindXDisplay(QList<int>* sockets);
    bool startKWin();
    bool startPortals();
    bool startProcess(QProcess& process, const QString& program, const QStringList& arguments, const QString& name,
                      const QProcessEnvironment& environment);
    bool waitForName(const QString& name, const QProcess& process);
    QString logOf(const QString& name, qsizetype last) const;

    QTemporaryDir m_runtime;
    std::unique_ptr<SessionBus> m_bus;
    QString m_connectionName;
    QDBusConnection m_connection{QString()};
    QByteArray m_socket;
    QByteArray m_xDisplay;
    QString m_xLock;
    QProcess m_kwin;
    QProcess m_portalBackend;
    QProcess m_portal;
    QString m_error;
};

} // namespace velnora::test
