#include "X11Fixture.h"

#include "desktop/TextInjector.h"
#include "desktop/x11/X11DisplayWatch.h"
#include "desktop/x11/X11KeyboardLayout.h"
#include "desktop/x11/X11TextSink.h"
#include "support/ManualClock.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QProcess>

namespace velnora::test {
namespace {

// An X server of the test's own, killed as a desktop session's end kills it. Afterwards the
// event loop must go quiet: a watcher left on the hung-up socket would make every pass of the
// loop dispatch it again, for ever.
class X11DisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_server = startXvfb(&m_display, &error);
        ASSERT_FALSE(m_display.isEmpty()) << error.toStdString();
    }
    void killServer()
    {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
    // Whether a pass of the event loop finds nothing to do within a bounded number of passes.
    static bool loopGoesQuiet()
    {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        for (int pass = 0; pass < 200; ++pass) {
            if (!dispatcher->processEvents(QEventLoop::AllEvents))
                return true;
        }
        return false;
    }

    QByteArray m_display;
    std::unique_ptr<QProcess> m_server;
};

TEST_F(X11DisplayLossTest, TheKeyboardLayoutStopsListeningToALostServer)
{
    X11KeyboardLayout layout(m_display);
    ASSERT_EQ(layout.character(0), QStringLiteral("a"));
    killServer();
    EXPECT_TRUE(loopGoesQuiet());
}

TEST_F(X11DisplayLossTest, TheWatchSaysOnceThatTheServerIsGone)
{
    const auto watch = X11DisplayWatch::open(m_display);
    ASSERT_TRUE(watch);
    int lost = 0;
    QObject::connect(watch.get(), &X11DisplayWatch::lost, [&] { ++lost; });
    EXPECT_TRUE(loopGoesQuiet());
    EXPECT_EQ(lost, 0);
    killServer();
    EXPECT_TRUE(waitUntil([&] { return lost > 0; }));
    EXPECT_TRUE(loopGoesQuiet());
    EXPECT_EQ(lost, 1);
}

// The server goes away after the first chunk of a take: the rest never arrives, and the take
// ends with the typing error instead of passing for typed.
TEST_F(X11DisplayLossTest, TextCutOffByTheLostServerEndsInTheTypingError)
{
    TestWindow window;
    QString error;
    ASSERT_TRUE(window.start(m_display, &error)) << error.toStdString();
    X11TextSink sink({}, m_display);
    ManualClock clock;
    TextInjector injector(sink, clock);
    std::optional<std::optional<InjectError>> result;
    injector.type(QStringLiteral("first chunk of twenty and the rest after it"),
                  [&](std::optional<InjectError> given) { result = given; });
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(waitUntil([&] { return window.text() == QStringLiteral("first chunk of twent"); }))
        << window.text().toStdString();
    killServer();
    clock.advance(TextInjector::pause);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, InjectError::notTyped);
}

TEST(X11DisplayWatchTest, NoDisplayNoWatch)
{
    EXPECT_FALSE(X11DisplayWatch::open(":65000"));
}

} // namespace
} // namespace velnora::test
