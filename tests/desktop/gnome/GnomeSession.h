#pragma once

#include "Accessibility.h"
#include "shell/SessionBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace velnora::test {

// A headless GNOME Shell of the test's own: gnome-shell on a virtual monitor with its XWayland,
// private session and system buses (the session bus starts the desktop's own services, among them
// xdg-desktop-portal with only GNOME's backends), a home and runtime folder, and the accessibility
// bus. The shell starts in its overview; start() leaves it, so keys go to windows.
class GnomeSession {
public:
    GnomeSession();
    ~GnomeSession();

    // The first program or file of the session that is not installed; empty when all are.
    static QString missing();
    // Empty when the session came up, else why not.
    QString start();
    // What a program of this session is started with.
    const QProcessEnvironment& environment() const { return m_environment; }
    QDBusConnection bus() const { return m_bus; }
    const Accessibility& accessibility() const { return *m_accessibility; }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

    // A desktop shortcut, as Settings → Keyboard → Custom Shortcuts adds it (`binding` as GNOME
    // writes it, such as "<Control><Alt>d"), run by GNOME's media-keys daemon.
    QString addCustomShortcut(const QString& binding, const QString& command);
    // Answers the RemoteDesktop portal's "Share" dialog once it shows: allows remote interaction
    // and shares, or cancels. Empty when done, else why not.
    QString answerShareDialog(bool share, std::chrono::milliseconds timeout);

private:
    QString startShell();
    // Empty once the shell is up; `hungSpawn` when it hung starting a program.
    QString launchShell();
    QString shellLog() const;
    QList<qint64> children(const QByteArray& name) const;
    void stopShell();
    QString findXwayland();
    bool leaveOverview();

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    std::unique_ptr<SessionBus> m_systemBus;
    std::unique_ptr<SessionBus> m_sessionBus;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    QProcess m_shell;
    int m_shellStarts = 0;
    QProcess m_mediaKeys;
    std::unique_ptr<Accessibility> m_accessibility;
};

// The user's own keyboard on the session's seat, pressed through mutter's own remote-desktop
// interface (no dialog): keys as the user's fingers press them, by Linux key code. It stays on the
// seat while it lives, as a laptop's keyboard does.
class UserKeyboard {
public:
    explicit UserKeyboard(const GnomeSession& session);
    ~UserKeyboard();
    bool isAttached() const { return !m_session.isEmpty(); }
    // Why it is not.
    const QString& error() const { return m_error; }
    void press(int code);
    void release(int code);
    void tap(int code);

private:
    void notify(int code, bool pressed);
    QDBusConnection m_bus;
    QString m_session;
    QString m_error;
};

// GNOME's text editor on a new file, native Wayland or (`x11`) through XWayland, its text read
// through the accessibility tree.
class TextEditor {
public:
    ~TextEditor();
    // Empty when the editor shows with its text field focused, else why not.
    QString start(const GnomeSession& session, bool x11);
    std::optional<QString> text() const;

private:
    const Accessibility* m_accessibility = nullptr;
    std::optional<Accessible> m_field;
    QProcess m_process;
};

} // namespace velnora::test
