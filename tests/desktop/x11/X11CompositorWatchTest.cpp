/*
 * Checks X11CompositorWatch against a real xcompmgr on the shared test X server: the watch starts
 * inactive, turns active when the compositor starts, turns inactive when it stops, and emits
 * activeChanged once per change over two rounds. The fixture starts the compositor on demand and
 * terminates it in TearDown, so a failed assertion mid-round leaves no compositor running for the
 * next test.
 */
#include "X11Fixture.h"

#include "desktop/x11/X11CompositorWatch.h"

#include <QProcess>

namespace velnora::test {
namespace {

// A real compositing manager (xcompmgr) started and stopped on the test's X server.
class X11CompositorWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_display = XServer::display(&error);
        ASSERT_FALSE(m_display.isEmpty()) << error.toStdString();
    }
    void TearDown() override { stopCompositor(); }

    void startCompositor()
    {
        m_compositor.start(QStringLiteral("xcompmgr"), {QStringLiteral("-d"), QString::fromLatin1(m_display)});
        // waitForStarted only says the process began; the test then waits on the watch itself.
        ASSERT_TRUE(m_compositor.waitForStarted()) << m_compositor.errorString().toStdString();
    }
    void stopCompositor()
    {
        if (m_compositor.state() == QProcess::NotRunning)
            return;
        m_compositor.terminate();
        m_compositor.waitForFinished(5000);
    }

    QByteArray m_display;
    QProcess m_compositor;
};

TEST_F(X11CompositorWatchTest, FollowsTheCompositorAsItStartsAndStops)
{
    const auto watch = X11CompositorWatch::open(m_display);
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->isActive());
    int changes = 0;
    QObject::connect(watch.get(), &CompositorWatch::activeChanged, [&] { ++changes; });

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        startCompositor();
        ASSERT_TRUE(waitUntil([&] { return watch->isActive(); }));
        // One already running is seen from the start.
        EXPECT_TRUE(X11CompositorWatch::open(m_display)->isActive());
        stopCompositor();
        ASSERT_TRUE(waitUntil([&] { return !watch->isActive(); }));
        // Each round adds one change for the start and one for the stop: 2 after round 1, 4 after
        // round 2.
        EXPECT_EQ(changes, 2 * round);
    }
}

} // namespace
} // namespace velnora::test
