#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace velnora {
class RemoteDesktopPortal;
}

namespace velnora::test {

class KWinSession;

// KDE's editor on a file of its own in a KWin session, as a native Wayland window or on
// XWayland, told to save exactly what it holds (no trailing spaces stripped, no final line feed
// added, no brackets or completions of its own). What it received is read back from the saved
// file, saved with Ctrl+S pressed through the user's keyboard.
class KWriteEditor {
public:
    enum class Platform { wayland, xwayland };

    KWriteEditor(const KWinSession& session, RemoteDesktopPortal& keyboard);
    ~KWriteEditor();

    // Opens the editor; true once it has the focus and takes keys (a probe typed and saved).
    bool start(Platform platform, QString* error);
    // Empties the editor and its file.
    bool clear();
    // Saves, and tells whether the file then holds exactly `expected`; `saved` gets what it holds.
    bool savedAs(const QString& expected, QString* saved);

private:
    bool keys(const QList<int>& keys);
    QString fileText() const;

    const KWinSession& m_session;
    RemoteDesktopPortal& m_keyboard;
    QTemporaryDir m_folder;
    QString m_file;
    QProcess m_process;
};

} // namespace velnora::test
