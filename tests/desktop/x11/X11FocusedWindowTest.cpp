/*
 * Checks X11FocusedWindow against the shared Xvfb. The fixture opens its own Xlib connection to
 * the display XServer reports, creates tiny windows that may carry a _NET_WM_PID, and writes
 * _NET_ACTIVE_WINDOW on the root the way a window manager would. The test then reads back, through
 * X11FocusedWindow, which window is active and whether it belongs to this process.
 */
#include "X11Fixture.h"
#include "desktop/x11/X11FocusedWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

#include <unistd.h>

using namespace velnora;
using namespace velnora::test;

namespace {

// The window the root names active, as a window manager sets it, and whose process each window says
// it belongs to (_NET_WM_PID, as toolkits set it).
class X11FocusedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_name = XServer::display(&error);
        ASSERT_FALSE(m_name.isEmpty()) << error.toStdString();
        m_display = XOpenDisplay(m_name.constData());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        if (m_display) {
            // Every test in this process uses the same server, so the active-window property is
            // removed to keep this test's window id from looking active to a later test.
            XDeleteProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False));
            XCloseDisplay(m_display);
        }
    }

    Window window(std::optional<unsigned long> pid)
    {
        const Window made = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        // With no pid the property is left absent, which is the case of a window that names no
        // process. For format 32, Xlib takes the data as an array of long, so the unsigned long
        // pid is passed as one item.
        if (pid)
            XChangeProperty(m_display, made, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&*pid), 1);
        return made;
    }
    void activate(Window window)
    {
        // Window is long-sized, so format 32 reads it as one item. XSync makes the property land
        // on the server before X11FocusedWindow, on its own connection, is asked about it.
        XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(m_display, False);
    }

    QByteArray m_name;
    Display* m_display = nullptr;
};

TEST_F(X11FocusedWindowTest, OnlyAWindowOfThisProcessIsItsOwn)
{
    const X11FocusedWindow focus(m_name);
    // Each row makes a new window, activates it, and checks both the id that is reported and
    // whether it is judged this process's own. getpid() + 1 serves as some other pid.
    const struct {
        const char* name;
        std::optional<unsigned long> pid;
        bool own;
    } rows[] = {
        {"this process's", static_cast<unsigned long>(getpid()), true},
        {"another process's", static_cast<unsigned long>(getpid()) + 1, false},
        {"one that names no process", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Window made = window(row.pid);
        activate(made);
        EXPECT_EQ(focus.window(), made);
        EXPECT_EQ(focus.isOwn(), row.own);
    }
    // None writes 0 as the active window, which must read back as no window that is not this
    // process's own.
    activate(None);
    EXPECT_EQ(focus.window(), 0u);
    EXPECT_FALSE(focus.isOwn());
}

} // namespace
