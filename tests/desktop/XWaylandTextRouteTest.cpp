#include "desktop/FocusedWindow.h"
#include "desktop/XWaylandTextRoute.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

// What reached one way of typing, in order.
struct Calls {
    QStringList list;
};

class LoggingSink final : public TextSink {
public:
    LoggingSink(Calls& calls, bool trusted) : m_calls(calls), m_trusted(trusted) {}
    bool refused = false;

    bool isTrusted() const override { return m_trusted; }
    void begin() override { m_calls.list << QStringLiteral("begin"); }
    void end() override { m_calls.list << QStringLiteral("end"); }
    void requestAccess() override { m_calls.list << QStringLiteral("ask"); }
    bool accessRefused() const override { return refused; }
    bool post(QStringView chunk) override
    {
        m_calls.list << chunk.toString();
        return true;
    }

private:
    Calls& m_calls;
    bool m_trusted;
};

// Velnora's own windows are those from `ownWindow` on.
constexpr quint64 ownWindow = 0x800000;

class Focus final : public FocusedWindow {
public:
    explicit Focus(quint64& window) : m_window(window) {}
    QString windowClass() const override { return {}; }
    quint64 window() const override { return m_window; }
    bool isOwn() const override { return m_window >= ownWindow; }
    void activate(quint64) override {}

private:
    quint64& m_window;
};

class XWaylandTextRouteTest : public ::testing::Test {
protected:
    void build(bool xwaylandTrusted = true, bool desktopTrusted = true)
    {
        auto desktopSink = std::make_unique<LoggingSink>(desktop, desktopTrusted);
        auto xwaylandSink = std::make_unique<LoggingSink>(xwayland, xwaylandTrusted);
        desktopRefuses = &desktopSink->refused;
        route = std::make_unique<XWaylandTextRoute>(std::move(desktopSink), std::move(xwaylandSink),
                                                    std::make_unique<Focus>(focused));
    }
    void type(const QStringList& chunks)
    {
        route->begin();
        for (const QString& chunk : chunks)
            ASSERT_TRUE(route->post(chunk));
        route->end();
    }

    Calls desktop;
    Calls xwayland;
    quint64 focused = 0;
    bool* desktopRefuses = nullptr;
    std::unique_ptr<XWaylandTextRoute> route;
};

// A text goes whole to the way its window had when it began, even when the focus moves meanwhile.
TEST_F(XWaylandTextRouteTest, EachTextGoesWholeWhereItsWindowWasWhenItBegan)
{
    build();
    focused = 0x400007;
    route->begin();
    ASSERT_TRUE(route->post(u"into "));
    focused = 0;
    ASSERT_TRUE(route->post(u"XWayland"));
    route->end();
    type({QStringLiteral("into Wayland")});
    focused = 0x400007;
    type({QStringLiteral("again")});

    EXPECT_EQ(xwayland.list, (QStringList{"begin", "into ", "XWayland", "end", "begin", "again", "end"}));
    EXPECT_EQ(desktop.list, (QStringList{"begin", "into Wayland", "end"}));
}

// Velnora's panel, still named as the focus while it hides before the text, is no target: the
// desktop gives the focus back, perhaps to a Wayland window.
TEST_F(XWaylandTextRouteTest, VelnorasOwnWindowLeavesTheTextToTheDesktopsWay)
{
    build();
    focused = ownWindow;
    type({QStringLiteral("text")});
    EXPECT_EQ(desktop.list, (QStringList{"begin", "text", "end"}));
    EXPECT_TRUE(xwayland.list.isEmpty());
}

// Without XWayland's keys (no XTEST there), XWayland's windows are typed into the desktop's way.
TEST_F(XWaylandTextRouteTest, WithoutXWaylandsKeysEveryTextGoesTheDesktopsWay)
{
    build(false);
    focused = 0x400007;
    type({QStringLiteral("text")});
    EXPECT_EQ(desktop.list, (QStringList{"begin", "text", "end"}));
    EXPECT_TRUE(xwayland.list.isEmpty());
}

// The permission shown and asked for is the desktop's; a refusal counts only for the text that
// went the desktop's way.
TEST_F(XWaylandTextRouteTest, TheDesktopsPermissionIsTheOneShownAndAskedFor)
{
    build(true, false);
    EXPECT_FALSE(route->isTrusted());
    route->requestAccess();
    EXPECT_EQ(desktop.list, QStringList{QStringLiteral("ask")});
    EXPECT_TRUE(xwayland.list.isEmpty());

    *desktopRefuses = true;
    focused = 0x400007;
    route->begin();
    EXPECT_FALSE(route->accessRefused());
    route->end();
    focused = 0;
    route->begin();
    EXPECT_TRUE(route->accessRefused());
    route->end();
}

} // namespace
