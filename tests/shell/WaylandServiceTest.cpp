#include "PortalDesktop.h"
#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "SessionBus.h"
#include "SwayHeadless.h"
#include "desktop/WaylandAdvice.h"
#include "support/HttpTestServer.h"
#include "support/SpeechAnswers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// The real velnora binary in a headless sway session with the compositor's virtual keyboard:
// a take is spoken for 2.5 s and its transcript typed into a native Wayland window.
class WaylandServiceTest : public ::testing::Test {
protected:
    explicit WaylandServiceTest(bool xwayland = false, bool userKeyboard = true)
        : m_xwayland(xwayland)
        , m_userKeyboard(userKeyboard)
    {
    }

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sway.start(&error, m_xwayland)) << error.toStdString();
        if (m_userKeyboard) {
            // sway's socket may take clients a moment before its seat and protocols are there.
            ASSERT_TRUE(waitUntil([&] {
                keyboard.emplace(sway.socket());
                return keyboard->isAttached();
            }));
        }
        ASSERT_TRUE(window.start(sway.socket(), &error)) << error.toStdString();
        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        server.setHandler([](const HttpTestServer::Request& request) {
            return request.method == "POST" ? HttpTestServer::Response{200, googleSpeechAnswer(QStringLiteral("سلام دنیا"))}
                                            : HttpTestServer::Response{};
        });
        ASSERT_TRUE(home.isValid());
    }

    // A test that stopped early leaves the service running.
    void TearDown() override
    {
        service.kill();
        service.waitForFinished();
    }

    // Starts the service on `busAddress`; the output up to its start-up line.
    QByteArray startService(const QString& busAddress)
    {
        environment = home.apply(pulse.environment());
        environment.remove(QStringLiteral("DISPLAY"));
        if (m_xwayland)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sway.xDisplay()));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QFile::decodeName(sway.socket()));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());
        QByteArray output;
        velnora::test::startService(service, environment, output);
        return output;
    }

    bool run(const QString& command) { return runVelnora(environment, command); }

    // The first take after starting, begun and finished from the command line, is typed; the
    // service's start-up output.
    QByteArray expectFirstTakeTyped()
    {
        SessionBus bus;
        EXPECT_FALSE(bus.address().isEmpty());
        const QByteArray output = startService(bus.address());
        EXPECT_TRUE(output.contains("Velnora is running")) << output.toStdString();
        EXPECT_TRUE(run(QStringLiteral("begin")));
        waitRealTime(2500ms);
        EXPECT_TRUE(run(QStringLiteral("finish")));
        expectTypedThenStop();
        return output;
    }

    // The transcript is typed, and the service then ends cleanly, while its bus is still there.
    void expectTypedThenStop()
    {
        const QString expected = QStringLiteral("سلام دنیا ");
        EXPECT_TRUE(waitUntil([&] { return window.text() == expected; }, 30s))
            << window.text().toStdString() << " / " << service.readAllStandardError().toStdString();
        service.terminate();
        EXPECT_TRUE(service.waitForFinished(10000));
        EXPECT_EQ(service.exitCode(), 0);
    }

    SwayHeadless sway;
    std::optional<UserKeyboard> keyboard;
    WaylandWindow window;
    PulseServer pulse;
    HttpTestServer server;
    const ServiceHome home{"[General]\ninputLanguage=fa-IR\nhasCompletedOnboarding=true\n"};
    QProcessEnvironment environment;
    QProcess service;

private:
    const bool m_xwayland;
    const bool m_userKeyboard;
};

// sway as users run it, with XWayland, where the interface's windows are X11 windows.
class XWaylandServiceTest : public WaylandServiceTest {
protected:
    XWaylandServiceTest() : WaylandServiceTest(true) { }
};

// sway offers no shortcut of its own: the commands are bound in its config.
TEST_F(WaylandServiceTest, BoundBeginAndFinishTypeTheTranscriptIntoAWaylandWindow)
{
    const QByteArray output = expectFirstTakeTyped();
    // The user is told how to bind the commands, as sway offers no shortcut of its own.
    EXPECT_TRUE(QString::fromUtf8(output).contains(WaylandAdvice::bindCommands({QStringLiteral("sway")})))
        << output.toStdString();
}

// The capsule is an XWayland window there: it must never take the focus the text goes to, on the
// first take after starting as on every other.
TEST_F(XWaylandServiceTest, TheFirstTakeAfterStartingIsTypedIntoTheWaylandWindow)
{
    ASSERT_FALSE(sway.xDisplay().isEmpty());
    expectFirstTakeTyped();
}

// A seat with no keyboard of its own (a tablet, a remote session): the window binds a keyboard
// only once Velnora's appears, and keys sent before it has were lost without a word.
class KeyboardlessWaylandServiceTest : public WaylandServiceTest {
protected:
    KeyboardlessWaylandServiceTest() : WaylandServiceTest(false, false) { }
};

TEST_F(KeyboardlessWaylandServiceTest, TheFirstTakeAfterStartingIsTyped) { expectFirstTakeTyped(); }

// A session whose portal offers GlobalShortcuts: the desktop binds the stored shortcut, and
// holding it past the delay and letting go is a take.
TEST_F(WaylandServiceTest, AShortcutHeldThroughTheGlobalShortcutsPortalTypesTheTranscript)
{
    PortalDesktop desktop;
    ASSERT_TRUE(desktop.isReady());
    const QByteArray output = startService(desktop.address());
    ASSERT_TRUE(output.contains("Velnora is running")) << output.toStdString();
    EXPECT_FALSE(QString::fromUtf8(output).contains(WaylandAdvice::bindCommands({QStringLiteral("sway")})))
        << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !desktop.record().isEmpty(); })) << output.toStdString();
    EXPECT_EQ(desktop.record(), QStringList{QStringLiteral("bind 1 dictate 'Hold to dictate'")});

    ASSERT_TRUE(desktop.control(QStringLiteral("Press")));
    waitRealTime(2500ms);
    ASSERT_TRUE(desktop.control(QStringLiteral("Release")));
    expectTypedThenStop();
}

} // namespace
