#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace velnora::test {

// KDE's editor on a file of its own, as a native Wayland window or an X11 one, told to save
// exactly what it holds (no trailing spaces stripped, no final line feed added, no brackets or
// completions of its own). What it received is read back from the saved file, saved with Ctrl+S
// pressed through the user's keyboard.
class KWriteEditor {
public:
    enum class Platform { wayland, x11 };
    // Presses Linux key codes in order and lets go of them in reverse, as the user would.
    using Keys = std::function<bool(const QList<int>& keys)>;

    // `environment` reaches the desktop session the editor opens in.
    KWriteEditor(QProcessEnvironment environment, Keys keys);
    ~KWriteEditor();

    // Opens the editor; true once it has the focus and takes keys (a probe typed and saved).
    bool start(Platform platform, QString* error);
    // Empties the editor and its file.
    bool clear();
    // Saves, and tells whether the file then holds exactly `expected`; `saved` gets what it holds.
    bool savedAs(const QString& expected, QString* saved);

private:
    QString fileText() const;

    QProcessEnvironment m_environment;
    Keys m_keys;
    QTemporaryDir m_folder;
    QString m_file;
    QProcess m_process;
};

} // namespace velnora::test
