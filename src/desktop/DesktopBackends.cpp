#include "desktop/DesktopBackends.h"

#include "common/Clock.h"
#include "desktop/KeyboardSeat.h"
#include "desktop/NullBackends.h"
#include "desktop/QtPasteClipboard.h"
#include "desktop/RealFnKeyboardBackend.h"
#include "desktop/XWaylandTextRoute.h"
#include "desktop/evdev/EvdevKeyboardBackend.h"
#include "desktop/evdev/EvdevKeyboardSeat.h"
#include "desktop/portal/GlobalShortcutsBackend.h"
#include "desktop/portal/RemoteDesktopPortal.h"
#include "desktop/portal/RemoteDesktopTextSink.h"
#include "desktop/wayland/DataControlClipboard.h"
#include "desktop/wayland/WaylandTextSink.h"
#include "desktop/x11/X11FocusedWindow.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11KeyboardLayout.h"
#include "desktop/x11/X11KeyboardSeat.h"
#include "desktop/x11/X11TextSink.h"
#include "desktop/x11/X11TypingTracker.h"

namespace velnora {
namespace {

// The Wayland clipboard where the compositor lets it be set without the focus (KWin): native
// Wayland windows paste from it, and XWayland's get it handed on. Else the X clipboard, which
// the compositor bridges to Wayland windows (GNOME).
std::unique_ptr<PasteClipboard> pasteClipboard()
{
    if (auto wayland = DataControlClipboard::open())
        return wayland;
    return std::make_unique<QtPasteClipboard>();
}

std::unique_ptr<TextSink> x11TextSink(std::shared_ptr<X11TypingTracker> typing)
{
    auto sink = std::make_unique<X11TextSink>(std::move(typing));
    sink->pasteWhereKeysFail(std::make_unique<QtPasteClipboard>(), std::make_unique<X11FocusedWindow>(), Clock::system());
    return sink;
}

} // namespace

// A way the session does not offer gets the Null backend with the choice's advice.
DesktopBackends DesktopBackends::open(const BackendChoice& choice)
{
    DesktopBackends backends;
    backends.typing = std::make_shared<X11TypingTracker>();
    backends.focus = std::make_unique<X11FocusedWindow>();
    QStringList advice;

    if (choice.shortcut == ShortcutWay::x11) {
        auto x11 = std::make_unique<X11KeyboardBackend>(backends.typing);
        if (choice.realFnFromKernel)
            backends.keyboard = std::make_unique<RealFnKeyboardBackend>(std::move(x11), std::make_unique<EvdevKeyboardBackend>());
        else
            backends.keyboard = std::move(x11);
    } else if (choice.shortcut == ShortcutWay::evdev) {
        backends.keyboard = std::make_unique<EvdevKeyboardBackend>();
    } else if (choice.shortcut == ShortcutWay::globalShortcutsPortal) {
        backends.keyboard = std::make_unique<GlobalShortcutsBackend>();
    } else {
        auto null = std::make_unique<NullKeyboardBackend>(choice.shortcutAdvice);
        advice.append(null->message());
        backends.shortcutAdvice = null->message();
        backends.keyboard = std::move(null);
    }

    if (choice.typing == TypingWay::x11) {
        backends.sink = x11TextSink(backends.typing);
    } else if (choice.typing == TypingWay::virtualKeyboard) {
        backends.sink = std::make_unique<WaylandTextSink>();
    } else if (choice.typing == TypingWay::remoteDesktopPortal) {
        // GNOME and KDE run XWayland with the session's keymap: the layout and the focused
        // window's class are read there. The modifiers are read from the kernel's keyboards where
        // they may be, else from XWayland while one of its windows has the focus.
        std::vector<std::unique_ptr<KeyboardSeat>> seats;
        seats.push_back(std::make_unique<EvdevKeyboardSeat>());
        seats.push_back(std::make_unique<X11KeyboardSeat>());
        auto portal = std::make_unique<RemoteDesktopTextSink>(
            RemoteDesktopTextSink::Parts{std::make_unique<RemoteDesktopPortal>(), std::make_unique<X11KeyboardLayout>(),
                                         pasteClipboard(), std::make_unique<X11FocusedWindow>(),
                                         std::make_unique<KeyboardSeats>(std::move(seats)), choice.clipboardKeeper,
                                         RemoteDesktopTextSink::desktopPasteSettle},
            Clock::system());
        backends.sink = std::make_unique<XWaylandTextRoute>(std::move(portal), x11TextSink(backends.typing),
                                                            std::make_unique<X11FocusedWindow>());
    } else {
        auto null = std::make_unique<NullTextSink>(choice.typingAdvice);
        if (!advice.contains(null->message()))
            advice.append(null->message());
        backends.sink = std::move(null);
    }
    backends.advice = advice.join(u' ');
    return backends;
}

void DesktopBackends::nameShortcutKeys() const
{
    Shortcut::setKeyboardLayout(layout.get());
    Shortcut::setFnRoleKey(keyboard->fnRoleKey());
}

} // namespace velnora
