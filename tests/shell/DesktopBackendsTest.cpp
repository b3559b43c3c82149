/*
 * Opens DesktopBackends for each BackendChoice in a table and checks, by dynamic_cast, which
 * keyboard and text-sink types were built and what advice was gathered. A Null backend must report
 * itself untrusted and carry its share of the advice. A Null keyboard's message must open the
 * advice and a Null sink's message must close it, and the two are joined by a space when they
 * differ.
 */
#include "core/shell/DesktopBackends.h"

#include "desktop/NullBackends.h"
#include "desktop/WaylandAdvice.h"
#include "desktop/wayland/WaylandTextSink.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11TextSink.h"

#include <gtest/gtest.h>

namespace velnora {
namespace {

// Ways that have no backend yet get the Null ones, and the user hears what to do instead.
TEST(DesktopBackends, EachChosenWayGetsItsBackendOrANullOneThatSaysWhatToDo)
{
    // Advice texts the rows expect; the bind advice is built for sway and reused in every row that
    // names it.
    const QString bind = WaylandAdvice::bindCommands({QStringLiteral("sway")});
    const QString noTyping = WaylandAdvice::noTyping.toString();
    const QString noSession = WaylandAdvice::noSession.toString();
    struct Row {
        const char* session;
        BackendChoice choice;
        bool x11Keyboard;
        // Which of the three sink types the row expects.
        enum { x11, wayland, null } sink;
        QString advice;
    };
    const Row rows[] = {
        {"X11", {ShortcutWay::x11, TypingWay::x11, {}, {}}, true, Row::x11, {}},
        {"sway", {ShortcutWay::none, TypingWay::virtualKeyboard, bind, {}}, false, Row::wayland, bind},
        {"Hyprland", {ShortcutWay::globalShortcutsPortal, TypingWay::virtualKeyboard, bind, {}}, false, Row::wayland,
         bind},
        {"KDE", {ShortcutWay::globalShortcutsPortal, TypingWay::remoteDesktopPortal, bind, noTyping}, false, Row::null,
         bind + u' ' + noTyping},
        {"nothing usable", {ShortcutWay::none, TypingWay::none, bind, noTyping}, false, Row::null, bind + u' ' + noTyping},
        {"no session", {ShortcutWay::none, TypingWay::none, noSession, noSession}, false, Row::null, noSession},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.session);
        const DesktopBackends backends = DesktopBackends::open(row.choice);
        EXPECT_EQ(dynamic_cast<X11KeyboardBackend*>(backends.keyboard.get()) != nullptr, row.x11Keyboard);
        if (const auto* null = dynamic_cast<NullKeyboardBackend*>(backends.keyboard.get())) {
            EXPECT_FALSE(null->isTrusted());
            // In the no-session row both Null messages are noSession, which the advice both starts
            // and ends with.
            EXPECT_TRUE(row.advice.startsWith(null->message()));
        }
        EXPECT_EQ(dynamic_cast<X11TextSink*>(backends.sink.get()) != nullptr, row.sink == Row::x11);
        EXPECT_EQ(dynamic_cast<WaylandTextSink*>(backends.sink.get()) != nullptr, row.sink == Row::wayland);
        if (const auto* null = dynamic_cast<NullTextSink*>(backends.sink.get())) {
            EXPECT_FALSE(null->isTrusted());
            EXPECT_TRUE(row.advice.endsWith(null->message()));
        }
        // Compared as std::string so that a mismatch prints both texts.
        EXPECT_EQ(backends.advice.toStdString(), row.advice.toStdString());
    }
}

} // namespace
} // namespace velnora
