/*
 * Test helpers that start a headless sway in a private runtime folder, put a virtual keyboard on
 * its seat, and run the test client window against it. SwayHeadless::start writes a config,
 * launches sway and waits for its Wayland socket to appear; UserKeyboard and WaylandWindow then
 * connect through that socket. WaylandWindow talks to the client process over stdin and stdout one
 * line at a time, and read turns the client's lines into ready, focus and cleared flags and the
 * received text. The destructors stop the child processes and wait up to five seconds before
 * killing them.
 */
#include "SwayHeadless.h"

#include "support/ClientLines.h"

#include "desktop/wayland/WaylandConnection.h"
#include "desktop/wayland/WaylandKeymap.h"
#include "support/WaitUntil.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QDir>
#include <QFile>

#include <wayland-client.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velnora::test {
namespace {

constexpr unsigned nobody = 65534;

} // namespace

// sway is asked to quit first and is killed only if it has not finished within five seconds; the
// second wait reaps the killed process.
SwayHeadless::~SwayHeadless()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SwayHeadless::start(QString* error, bool xwayland)
{
    const QString config = m_runtime.filePath(QStringLiteral("config"));
    QFile file(config);
    // The config only decides whether XWayland runs.
    if (!file.open(QIODevice::WriteOnly) || file.write(xwayland ? "xwayland force\n" : "xwayland disable\n") < 0) {
        *error = QStringLiteral("cannot write sway's configuration");
        return false;
    }
    file.close();
    // Readable by others because under root sway runs as nobody, and nobody must still be able to
    // read the config.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited display and sway socket variables are dropped so that sway does not attach to
    // the caller's session.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"})
        environment.remove(QString::fromLatin1(name));
    // Headless backend, no input devices and software rendering, so sway runs without a screen, a
    // GPU or real keyboards.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // The runtime folder and HOME both point at the temporary directory, so the socket and sway's
    // files stay inside it.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_runtime.filePath(QStringLiteral("sway.log")));
    // Under root, the runtime folder is handed to nobody, and sway is started through setpriv as
    // nobody's user and group with no extra groups.
    if (geteuid() == 0) {
        if (chown(QFile::encodeName(m_runtime.path()).constData(), nobody, nobody) != 0) {
            *error = QStringLiteral("cannot hand the runtime folder to nobody");
            return false;
        }
        m_process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                    QStringLiteral("--clear-groups"), QStringLiteral("sway"),
                                                    QStringLiteral("-c"), config});
    } else {
        m_process.start(QStringLiteral("sway"), {QStringLiteral("-c"), config});
    }

    const QDir runtime(m_runtime.path());
    // Polls for a wayland-* entry that is not a lock file and keeps its absolute path as the
    // socket; it stops early if sway exits.
    const bool listening = waitUntil([&] {
        for (const QString& name : runtime.entryList({QStringLiteral("wayland-*")}, QDir::System)) {
            if (!name.endsWith(QStringLiteral(".lock")))
                m_socket = QFile::encodeName(runtime.filePath(name));
        }
        return !m_socket.isEmpty() || m_process.state() == QProcess::NotRunning;
    });
    // On failure, the last 2000 bytes of sway's log go into the error.
    if (m_socket.isEmpty()) {
        QFile log(m_runtime.filePath(QStringLiteral("sway.log")));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("sway did not start: ") + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    return listening;
}

QByteArray SwayHeadless::xDisplay() const
{
    const QDir runtime(m_runtime.path());
    // With no IPC socket, swaymsg cannot reach sway, so the display stays unknown.
    const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (ipc.isEmpty())
        return {};
    // Asked of a program sway starts, which gets the display sway gives its children.
    const QString answer = m_runtime.filePath(QStringLiteral("display"));
    QFile::remove(answer);
    // The output goes to a .part file that is then renamed, so the answer file appears only once
    // it is complete and the wait below never reads half a line.
    QProcess::execute(QStringLiteral("swaymsg"),
                      {QStringLiteral("-s"), runtime.filePath(ipc.first()), QStringLiteral("exec"),
                       QStringLiteral("printenv DISPLAY > %1.part && mv %1.part %1").arg(answer)});
    QFile file(answer);
    waitUntil([&] { return file.exists(); });
    // If the file never appeared within the wait, the open fails and the result is empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

UserKeyboard::UserKeyboard(const QByteArray& socket)
    : m_connection(WaylandConnection::open(socket))
{
    // Without a connection, a virtual keyboard manager or a seat, m_keyboard stays null and
    // isAttached reports false.
    if (!m_connection || !m_connection->virtualKeyboards() || !m_connection->seat())
        return;
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_connection->virtualKeyboards(),
                                                                          m_connection->seat());
    // A keyboard with a keymap of its own, as every physical one has.
    const QByteArray keymap = keymapFor(u"a").text;
    const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
    // The keymap is written with its terminating NUL, and that size is sent; it is sent only if
    // the whole write succeeded.
    if (write(fd, keymap.constData(), size_t(keymap.size() + 1)) == keymap.size() + 1)
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(keymap.size() + 1));
    close(fd);
    // The round trip makes sure the compositor has processed the keyboard and its keymap before
    // the constructor returns.
    wl_display_roundtrip(m_connection->display());
}

void UserKeyboard::holdControl(bool held)
{
    constexpr uint32_t controlMask = 1 << 2;
    // Sets only the depressed modifier mask and presses no key; the round trip waits until the
    // compositor has applied it.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, held ? controlMask : 0, 0, 0, 0);
    wl_display_roundtrip(m_connection->display());
}

UserKeyboard::~UserKeyboard()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
}

WaylandWindow::~WaylandWindow()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing the client's input asks it to quit; it is killed if it has not gone within five
        // seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool WaylandWindow::start(const QByteArray& socket, QString* error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    // The window has a runtime folder of its own, so WAYLAND_DISPLAY carries sway's absolute
    // socket path for the client to find sway.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QFile::decodeName(socket));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_process.start(QStringLiteral(VELNORA_TEST_CLIENT), QStringList());
    // sway gives a new window the focus by itself.
    waitUntil([this] { return m_focused || m_process.state() == QProcess::NotRunning; }, std::chrono::milliseconds(15000));
    // The error tells a client that started but never got the focus from one that never reported
    // ready.
    if (!m_focused)
        *error = m_ready ? QStringLiteral("the test window never got the focus") : QStringLiteral("the test window did not start");
    return m_focused;
}

void WaylandWindow::clear()
{
    // The flag is reset before asking so that an earlier cleared line cannot end the wait.
    m_cleared = false;
    m_process.write("clear\n");
    waitUntil([this] { return m_cleared; });
    m_text.clear();
}

void WaylandWindow::read()
{
    m_buffer += m_process.readAllStandardOutput();
    // Each line's first word names the message; a text line carries the field's whole content in
    // base64, so it replaces m_text instead of adding to it.
    for (const QList<QByteArray>& words : takeLines(m_buffer)) {
        if (words.value(0) == "ready")
            m_ready = true;
        else if (words.value(0) == "focus")
            m_focused = true;
        else if (words.value(0) == "cleared")
            m_cleared = true;
        else if (words.value(0) == "text")
            m_text = QString::fromUtf8(QByteArray::fromBase64(words.value(1)));
    }
}

} // namespace velnora::test
