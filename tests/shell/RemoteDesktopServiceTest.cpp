#include "PulseServer.h"
#include "RemoteDesktopPortalFixture.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "X11Fixture.h"
#include "support/HttpTestServer.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

// The real velnora binary in a GNOME-like Wayland session: no virtual keyboard, the RemoteDesktop
// portal (the real xdg-desktop-portal with the test desktop behind it) on the session bus, and an
// X server standing in for XWayland. A Persian transcript, which a US layout has no keys for, is
// pasted; the space after it is typed.
TEST(RemoteDesktopServiceTest, BoundBeginAndFinishTypeTheTranscriptThroughThePortal)
{
    QString error;
    const QByteArray display = XServer::display(&error);
    ASSERT_FALSE(display.isEmpty()) << error.toStdString();
    // The test desktop reads the clipboard there, as the focused application would.
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    RemoteDesktopDesktop desktop(RemoteDesktopDesktop::Kind::backendBehindXdgDesktopPortal);
    ASSERT_EQ(desktop.error(), QString());

    PulseServer pulse;
    ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
    ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
    HttpTestServer server;
    answerEveryTake(server, QStringLiteral("سلام دنیا"));
    const ServiceHome home("[General]\ninputLanguage=fa-IR\nhasCompletedOnboarding=true\n");
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = home.apply(pulse.environment());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    // A compositor offering no virtual keyboard: none at all answers here.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("velnora-no-compositor"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
    environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());

    QProcess service;
    QByteArray output;
    ASSERT_TRUE(startService(service, environment, output)) << output.toStdString();

    EXPECT_TRUE(runVelnora(environment, QStringLiteral("begin")));
    waitRealTime(2500ms);
    EXPECT_TRUE(runVelnora(environment, QStringLiteral("finish")));
    // A lone Shift brings the session's keyboard in; a chunk with anything to paste is pasted
    // whole, its closing space too, so no key overtakes a paste the window inserts late.
    const QList<QByteArray> expected{"create",
                                     "select 1 0 -",
                                     "start -",
                                     "keycode 42 1",
                                     "keycode 42 0",
                                     "keycode 29 1",
                                     "keycode 47 1",
                                     "paste " + QStringLiteral("سلام دنیا ").toUtf8().toBase64(),
                                     "keycode 47 0",
                                     "keycode 29 0"};
    EXPECT_TRUE(waitUntil([&] { return desktop.lines().size() >= expected.size(); }, 30s))
        << (output + service.readAllStandardError()).toStdString();
    EXPECT_EQ(desktop.lines().join('\n').toStdString(), expected.join('\n').toStdString());

    service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
}

} // namespace
