#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "SessionBus.h"
#include "SwayHeadless.h"
#include "desktop/WaylandAdvice.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// The real velnora binary in a headless sway session with nothing but the compositor's
// virtual keyboard: the shortcut comes from compositor bindings (`velnora begin` / `finish`)
// and the transcript is typed into a native Wayland window.
TEST(WaylandServiceTest, BoundBeginAndFinishTypeTheTranscriptIntoAWaylandWindow)
{
    SwayHeadless sway;
    QString error;
    ASSERT_TRUE(sway.start(&error)) << error.toStdString();
    UserKeyboard keyboard(sway.socket());
    ASSERT_TRUE(keyboard.isAttached());
    WaylandWindow window;
    ASSERT_TRUE(window.start(sway.socket(), &error)) << error.toStdString();

    PulseServer pulse;
    ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
    ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
    SessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    HttpTestServer server;
    answerEveryTake(server, QStringLiteral("سلام دنیا"));
    const ServiceHome home("[General]\ninputLanguage=fa-IR\nhasCompletedOnboarding=true\n");
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = home.apply(pulse.environment());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QFile::decodeName(sway.socket()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());
    // No XWayland here: the interface is a native Wayland client, and the capsule, which sway
    // would give the keyboard focus, stays out of the way of the text.

    QProcess service;
    QByteArray output;
    ASSERT_TRUE(startService(service, environment, output)) << output.toStdString();
    // The user is told how to bind the commands, as sway offers no shortcut of its own.
    EXPECT_TRUE(QString::fromUtf8(output).contains(WaylandAdvice::bindCommands({QStringLiteral("sway")})))
        << output.toStdString();

    EXPECT_TRUE(runVelnora(environment, QStringLiteral("begin")));
    waitRealTime(2500ms);
    EXPECT_TRUE(runVelnora(environment, QStringLiteral("finish")));
    const QString expected = QStringLiteral("سلام دنیا ");
    EXPECT_TRUE(waitUntil([&] { return window.text() == expected; }, 30s))
        << window.text().toStdString() << " / " << (output + service.readAllStandardError()).toStdString();

    service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
}

} // namespace
