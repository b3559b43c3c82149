/*
 * Provides the shared X11 test harness: one Xvfb per test program started lazily and stopped by a
 * GoogleTest global environment, a TestWindow that runs the test client and parses its stdout
 * lines, Fingers that types through XTest, and the X11Test fixture that joins them.
 * XServer::display starts Xvfb on first use and afterwards returns the same display or error.
 * TestWindow::read splits the client's output into words, turns known first words into state and
 * keeps the rest as reports; start and clear wait on that state through waitUntil.
 */
#include "X11Fixture.h"

#include "support/ClientLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace velnora::test {

// Returns the process even when it fails after starting, so the caller owns and stops it; display
// is only filled once a probe connection succeeds.
std::unique_ptr<QProcess> startXvfb(QByteArray* display, QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        *error = QStringLiteral("Xvfb is not installed (scripts/packages/x11.list)");
        return nullptr;
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd makes the server pick a free display and print its number once it listens.
    // -noreset: by default the server resets when its last client leaves (the probe below), and
    // refuses connections while it does.
    process->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray number;
    // Output is gathered across reads because the number may arrive in pieces; a server that exits
    // ends the wait early.
    waitUntil([&] {
        number += process->readAllStandardOutput();
        return number.contains('\n') || process->state() == QProcess::NotRunning;
    }, std::chrono::milliseconds(15000));
    // A timeout and an exit both end here, with the server's stderr as the reason.
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(process->readAllStandardError());
        return process;
    }
    *display = ':' + number.trimmed();
    // One real connection shows the server accepts clients before any test uses the display.
    Display* probe = XOpenDisplay(display->constData());
    if (!probe) {
        *error = QStringLiteral("Xvfb does not accept connections on ") + QString::fromLatin1(*display);
        display->clear();
        return process;
    }
    XCloseDisplay(probe);
    return process;
}

namespace {

// tried keeps a failed start from being retried, so every test sees the same display or error.
class XvfbProcess : public ::testing::Environment {
public:
    QByteArray display;
    QString error;
    std::unique_ptr<QProcess> process;
    bool tried = false;

    void start()
    {
        tried = true;
        process = startXvfb(&display, &error);
    }

    void TearDown() override
    {
        if (process) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
            process.reset();
        }
    }
};

// Registered during static initialisation, so GoogleTest owns it and calls TearDown after all
// tests; Xvfb itself starts only when a test first asks for the display.
XvfbProcess* const server = static_cast<XvfbProcess*>(::testing::AddGlobalTestEnvironment(new XvfbProcess));

} // namespace

QByteArray XServer::display(QString* error)
{
    if (!server->tried)
        server->start();
    if (error)
        *error = server->error;
    return server->display;
}

TestWindow::~TestWindow()
{
    // Closing the client's stdin comes first, with a kill only if it has not finished within two
    // seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool TestWindow::start(const QByteArray& display, QString* error, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString runtime = QDir::tempPath() + QStringLiteral("/velnora-x11-test-runtime");
    QDir().mkpath(runtime);
    // Owner-only access, as the XDG specification asks of a runtime directory.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before start so no output line is missed.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_process.start(QStringLiteral(VELNORA_X11_TEST_CLIENT), arguments);
    // The client's "ready" line carries its window id, so a nonzero m_window means the window
    // exists.
    if (!waitUntil([this] { return m_window != 0 || m_process.state() == QProcess::NotRunning; }, std::chrono::milliseconds(15000))) {
        *error = QStringLiteral("the test window did not start");
        return false;
    }
    if (m_window == 0) {
        *error = QStringLiteral("the test window exited");
        return false;
    }
    // No window manager runs: the test hands the focus to the window itself.
    Display* connection = XOpenDisplay(display.constData());
    // RevertToParent hands the focus to the parent if the window goes away; XSync makes the
    // request reach the server before the connection closes.
    XSetInputFocus(connection, m_window, RevertToParent, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
    if (!waitUntil([this] { return m_focused; }, std::chrono::milliseconds(10000))) {
        *error = QStringLiteral("the test window never got the focus");
        return false;
    }
    return true;
}

void TestWindow::clear()
{
    // Local state is emptied only after the client's "cleared" reply, so lines read before that
    // reply are dropped too.
    m_cleared = false;
    m_process.write("clear\n");
    waitUntil([this] { return m_cleared; });
    m_text.clear();
    m_keys.clear();
    m_reports.clear();
}

void TestWindow::send(const QByteArray& command) { m_process.write(command + '\n'); }

bool TestWindow::sawPress(int keycode) const
{
    for (const Key& key : m_keys)
        if (key.press && key.keycode == keycode)
            return true;
    return false;
}

void TestWindow::read()
{
    // m_buffer is kept between calls and holds whatever takeLines has not consumed yet.
    m_buffer += m_process.readAllStandardOutput();
    for (const QList<QByteArray>& words : takeLines(m_buffer)) {
        if (words.value(0) == "ready")
            m_window = words.value(1).toULong();
        else if (words.value(0) == "focus")
            m_focused = true;
        else if (words.value(0) == "cleared")
            m_cleared = true;
        else if (words.value(0) == "text")
            m_text = QString::fromUtf8(QByteArray::fromBase64(words.value(1)));
        else if (words.value(0) == "key")
            m_keys.append({words.value(1) == "press", words.value(2).toInt(), words.value(3).toUInt()});
        else
            m_reports.append(words);
    }
}

Fingers::Fingers(const QByteArray& display)
    : m_display(XOpenDisplay(display.constData()))
{
}

Fingers::~Fingers()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void Fingers::press(int keycode)
{
    XTestFakeKeyEvent(m_display, unsigned(keycode), True, CurrentTime);
    // XSync after each fake event makes it reach the server, in order, before the call returns.
    XSync(m_display, False);
}

void Fingers::release(int keycode)
{
    XTestFakeKeyEvent(m_display, unsigned(keycode), False, CurrentTime);
    XSync(m_display, False);
}

void Fingers::tap(int keycode)
{
    press(keycode);
    release(keycode);
}

void Fingers::hold(const QList<int>& keycodes)
{
    for (int keycode : keycodes)
        press(keycode);
}

void Fingers::releaseAll(const QList<int>& keycodes)
{
    // Releases in reverse order of hold, so held {Ctrl, Alt} is released Alt first, then Ctrl.
    for (qsizetype i = keycodes.size() - 1; i >= 0; --i)
        release(keycodes[i]);
}

bool Fingers::isLocked(unsigned mask) const
{
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    // True when any bit of mask is locked, such as LockMask while caps lock is on.
    return state.locked_mods & mask;
}

void X11Test::SetUp()
{
    QString error;
    m_displayName = XServer::display(&error);
    ASSERT_FALSE(m_displayName.isEmpty()) << error.toStdString();
    // DISPLAY is set for this process too, so code under test that opens the default display
    // reaches Xvfb.
    qputenv("DISPLAY", m_displayName);
    // clientArguments lets a fixture such as the recorder test pass its own flags to the client.
    ASSERT_TRUE(m_window.start(m_displayName, &error, clientArguments())) << error.toStdString();
}

} // namespace velnora::test
