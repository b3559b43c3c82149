/*
 * Checks that DesktopBackends::open builds the matching keyboard backend and text sink for each
 * chosen shortcut and typing way, or Null ones whose messages make up the advice. Each row names
 * the expected keyboard kind and sink kind. The loop tests every backend type against them, and
 * for Null backends checks that the advice starts with the keyboard's message and ends with the
 * sink's.
 */
#include "desktop/DesktopBackends.h"

#include "desktop/NullBackends.h"
#include "desktop/RealFnKeyboardBackend.h"
#include "desktop/XWaylandTextRoute.h"
#include "desktop/evdev/EvdevKeyboardBackend.h"
#include "desktop/portal/GlobalShortcutsBackend.h"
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
    const QString bind = WaylandAdvice::bindCommands({QStringLiteral("sway")});
    const QString noTyping = WaylandAdvice::noTyping.toString();
    const QString noSession = WaylandAdvice::noSession.toString();
    struct Row {
        const char* session;
        BackendChoice choice;
        // The expected keyboard is X11 keys, the real Fn key from the kernel, evdev, the global
        // shortcuts portal, or Null.
        enum { x11Keys, realFn, kernel, portal, none } keyboard;
        enum { x11, wayland, xwaylandRoute, null } sink;
        QString advice;
    };
    const Row rows[] = {
        {"X11", {ShortcutWay::x11, TypingWay::x11, {}, {}}, Row::x11Keys, Row::x11, {}},
        {"X11 with an Fn key", {ShortcutWay::x11, TypingWay::x11, {}, {}, true}, Row::realFn, Row::x11, {}},
        {"sway", {ShortcutWay::none, TypingWay::virtualKeyboard, bind, {}}, Row::none, Row::wayland, bind},
        {"sway, input group", {ShortcutWay::evdev, TypingWay::virtualKeyboard, bind, {}}, Row::kernel, Row::wayland, {}},
        {"Hyprland", {ShortcutWay::globalShortcutsPortal, TypingWay::virtualKeyboard, bind, {}}, Row::portal,
         Row::wayland, {}},
        {"KDE", {ShortcutWay::globalShortcutsPortal, TypingWay::remoteDesktopPortal, bind, {}}, Row::portal,
         Row::xwaylandRoute, {}},
        {"nothing usable", {ShortcutWay::none, TypingWay::none, bind, noTyping}, Row::none, Row::null,
         bind + u' ' + noTyping},
        {"no session", {ShortcutWay::none, TypingWay::none, noSession, noSession}, Row::none, Row::null, noSession},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.session);
        const DesktopBackends backends = DesktopBackends::open(row.choice);
        KeyboardBackend* keyboard = backends.keyboard.get();
        // Every kind is tested both ways: the expected type must match, and each of the others
        // must not.
        EXPECT_EQ(dynamic_cast<X11KeyboardBackend*>(keyboard) != nullptr, row.keyboard == Row::x11Keys);
        EXPECT_EQ(dynamic_cast<RealFnKeyboardBackend*>(keyboard) != nullptr, row.keyboard == Row::realFn);
        EXPECT_EQ(dynamic_cast<EvdevKeyboardBackend*>(keyboard) != nullptr, row.keyboard == Row::kernel);
        EXPECT_EQ(dynamic_cast<GlobalShortcutsBackend*>(keyboard) != nullptr, row.keyboard == Row::portal);
        EXPECT_EQ(dynamic_cast<NullKeyboardBackend*>(keyboard) != nullptr, row.keyboard == Row::none);
        if (const auto* null = dynamic_cast<NullKeyboardBackend*>(backends.keyboard.get())) {
            EXPECT_FALSE(null->isTrusted());
            // The keyboard's message must open the combined advice.
            EXPECT_TRUE(row.advice.startsWith(null->message()));
        }
        EXPECT_EQ(dynamic_cast<X11TextSink*>(backends.sink.get()) != nullptr, row.sink == Row::x11);
        EXPECT_EQ(dynamic_cast<WaylandTextSink*>(backends.sink.get()) != nullptr, row.sink == Row::wayland);
        EXPECT_EQ(dynamic_cast<XWaylandTextRoute*>(backends.sink.get()) != nullptr, row.sink == Row::xwaylandRoute);
        if (const auto* null = dynamic_cast<NullTextSink*>(backends.sink.get())) {
            EXPECT_FALSE(null->isTrusted());
            // The sink's message must close it.
            EXPECT_TRUE(row.advice.endsWith(null->message()));
        }
        EXPECT_EQ(backends.advice.toStdString(), row.advice.toStdString());
    }
}

} // namespace
} // namespace velnora
