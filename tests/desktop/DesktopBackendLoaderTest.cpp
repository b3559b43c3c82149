/*
 * Checks that loadDesktopBackends, given a process environment, sets up Null backends with the
 * no-session advice when there is no display. When an X server is reachable through the XServer
 * fixture, it must instead set up the X11 keyboard, text sink, layout and display watch, and give
 * no advice.
 */
#include "desktop/DesktopBackendLoader.h"

#include "X11Fixture.h"
#include "desktop/NullBackends.h"
#include "desktop/RealFnKeyboardBackend.h"
#include "desktop/WaylandAdvice.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11TextSink.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// DISPLAY is left out entirely when the given display is empty, as for a text console.
QProcessEnvironment sessionOf(const QString& type, const QByteArray& display)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), type);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    return environment;
}

TEST(DesktopBackendLoaderTest, WithoutADisplayTheNullBackendsSayWhatToDo)
{
    const DesktopBackends backends = loadDesktopBackends(sessionOf(QStringLiteral("tty"), {}));
    const auto* keyboard = dynamic_cast<NullKeyboardBackend*>(backends.keyboard.get());
    const auto* sink = dynamic_cast<NullTextSink*>(backends.sink.get());
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(keyboard->message().toStdString(), WaylandAdvice::noSession.toString().toStdString());
    EXPECT_EQ(backends.advice.toStdString(), WaylandAdvice::noSession.toString().toStdString());
    // Without a session there is nothing to ask access for, yet a keyboard layout is still
    // provided.
    EXPECT_FALSE(backends.canRequestAccess);
    EXPECT_NE(backends.layout, nullptr);
}

TEST(DesktopBackendLoaderTest, AnX11SessionGetsItsKeyboardTypingLayoutAndDisplayWatch)
{
    QString error;
    const QByteArray display = XServer::display(&error);
    ASSERT_FALSE(display.isEmpty()) << error.toStdString();
    // The process's own DISPLAY is set to the same server as the environment handed to the loader.
    qputenv("DISPLAY", display);
    const DesktopBackends backends = loadDesktopBackends(sessionOf(QStringLiteral("x11"), display));
    // The real Fn key comes from the kernel's keyboards where this machine lets them be read.
    EXPECT_TRUE(dynamic_cast<X11KeyboardBackend*>(backends.keyboard.get())
                || dynamic_cast<RealFnKeyboardBackend*>(backends.keyboard.get()));
    EXPECT_NE(dynamic_cast<X11TextSink*>(backends.sink.get()), nullptr);
    EXPECT_TRUE(backends.advice.isEmpty()) << backends.advice.toStdString();
    EXPECT_FALSE(backends.canRequestAccess);
    EXPECT_NE(backends.display, nullptr);
    ASSERT_NE(backends.layout, nullptr);
    // Only the first character of the layout is checked, against "a".
    EXPECT_EQ(backends.layout->character(0), QStringLiteral("a"));
}

} // namespace
} // namespace velnora::test
