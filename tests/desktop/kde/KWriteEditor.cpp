/*
 * Drives kwrite on a file in a temporary folder. start writes the editor's settings and an empty
 * target file, launches kwrite with its own config, runtime and home folders, and probes until a
 * typed key reaches it. Every check reads the file from disk: keys go through m_keys, Ctrl+S
 * saves, and fileText rereads the file. start ends with clear, so after a successful start the
 * editor and file are empty, which savedAs depends on.
 */
#include "KWriteEditor.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <linux/input-event-codes.h>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

const QByteArray settings = "[KTextEditor Document]\n"
                            "Remove Spaces=0\n"
                            "Newline at End of File=false\n"
                            "Auto Brackets=false\n"
                            "Swap File Mode=0\n"
                            "Backup Flags=0\n"
                            "[KTextEditor View]\n"
                            "Auto Completion=false\n";

} // namespace

KWriteEditor::KWriteEditor(QProcessEnvironment environment, Keys keys)
    : m_environment(std::move(environment))
    , m_keys(std::move(keys))
{
}

KWriteEditor::~KWriteEditor()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Killed outright, with up to five seconds to reap it.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool KWriteEditor::start(Platform platform, QString* error)
{
    const QString config = m_folder.filePath(QStringLiteral("config"));
    m_file = m_folder.filePath(QStringLiteral("typed.txt"));
    QFile settingsFile(config + QStringLiteral("/kwriterc"));
    QFile file(m_file);
    // Opening the target WriteOnly creates it empty, so kwrite opens an existing, empty file.
    if (!QDir().mkpath(config) || !settingsFile.open(QIODevice::WriteOnly) || settingsFile.write(settings) != settings.size()
        || !file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the editor's settings and file");
        return false;
    }
    settingsFile.close();
    file.close();

    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
    environment.insert(QStringLiteral("HOME"), m_folder.path());
    // Selects Qt's platform plugin: a native Wayland window, or an X11 one served by XWayland
    // through DISPLAY.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       platform == Platform::wayland ? QStringLiteral("wayland") : QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(m_folder.filePath(QStringLiteral("kwrite.log")));
    m_process.setStandardErrorFile(m_folder.filePath(QStringLiteral("kwrite.log")), QIODevice::Append);
    m_process.start(QStringLiteral("kwrite"), {m_file});

    // The window manager gives the new window the focus once it is mapped: probe until a key
    // reaches it.
    const bool focused = waitUntil([&] {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // Each probe types one 'x' and saves; probes landing after focus may leave several, which
        // clear() removes at the end.
        if (!m_keys({KEY_X}) || !m_keys({KEY_LEFTCTRL, KEY_S}))
            return false;
        // Each probe gets one second to show up in the file before the next one is typed.
        return waitUntil([&] { return fileText().contains(u'x'); }, 1s);
    }, 60s);
    if (!focused) {
        QFile log(m_folder.filePath(QStringLiteral("kwrite.log")));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("the editor never took a key: ") + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    return clear();
}

bool KWriteEditor::clear()
{
    // Select all, delete, save, then wait until the file on disk is empty.
    return m_keys({KEY_LEFTCTRL, KEY_A}) && m_keys({KEY_BACKSPACE}) && m_keys({KEY_LEFTCTRL, KEY_S})
        && waitUntil([&] { return fileText().isEmpty(); });
}

bool KWriteEditor::savedAs(const QString& expected, QString* saved)
{
    const bool same = m_keys({KEY_LEFTCTRL, KEY_S}) && waitUntil([&] { return fileText() == expected; });
    *saved = fileText();
    return same;
}

QString KWriteEditor::fileText() const
{
    QFile file(m_file);
    // An unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace velnora::test
