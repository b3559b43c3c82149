/*
 * Watches the whole keyboard of an X display on a private connection and turns raw key traffic
 * into shortcut events for a single handler. createTap stores the handler, then connect opens the
 * display, selects XInput 2 raw key events and XKB keymap notices on the root window, and grab
 * places a passive key grab for the watched shortcut. A socket notifier, plus a drain just before
 * the event loop blocks, feeds readEvents. readEvents passes each key to handleKey, which keeps
 * the pressed-key bitset m_down and calls deliver. A broken connection is torn down and reported
 * as SourceDisabled, and enable reconnects and grabs again.
 */
#include "desktop/x11/X11KeyboardBackend.h"

#include "common/Log.h"
#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11KeyCodes.h"
#include "desktop/x11/X11TypingTracker.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace velnora {

X11KeyboardBackend::X11KeyboardBackend(std::shared_ptr<X11TypingTracker> typing, QByteArray displayName, QObject* parent)
    : QObject(parent)
    , m_typing(std::move(typing))
    , m_displayName(std::move(displayName))
{
}

X11KeyboardBackend::~X11KeyboardBackend() { disconnect(); }

bool X11KeyboardBackend::isTrusted() const
{
    // A live, usable connection answers from its own extensions; otherwise a fresh probe of the
    // named display decides.
    if (m_display && !m_display->isBroken())
        return m_display->hasXInput21() && m_display->hasXTest();
    return X11Display::canObserveAndInject(m_displayName);
}

bool X11KeyboardBackend::createTap(Handler handler)
{
    // The handler is set before connecting; if connecting or grabbing fails it is cleared again,
    // so isEnabled stays false.
    m_handler = std::move(handler);
    if (!connect() || !grab()) {
        disconnect();
        m_handler = {};
        return false;
    }
    return true;
}

bool X11KeyboardBackend::isEnabled() const
{
    return m_handler && m_display && !m_display->isBroken() && m_grabbed;
}

void X11KeyboardBackend::enable()
{
    if (!m_handler)
        return;
    // A lost or broken connection is rebuilt from scratch. The second disconnect clears whatever a
    // half-finished connect left behind.
    if (!m_display || m_display->isBroken()) {
        disconnect();
        if (!connect()) {
            disconnect();
            return;
        }
    }
    // A grab refused earlier is retried here, and reportGrabFailure keeps the log from repeating
    // the same reason.
    if (!m_grabbed)
        grab();
}

void X11KeyboardBackend::watch(const Shortcut& shortcut)
{
    // The shortcut is kept even with no connection, so the next grab after a reconnect uses it.
    m_shortcut = shortcut;
    if (!m_display || m_display->isBroken())
        return;
    ungrab();
    grab();
}

bool X11KeyboardBackend::isKeyDown(qint64 keyCode) const
{
    // The fn key has no X keycode of its own, so it is looked up as Right Ctrl. The answer comes
    // from the server's keymap at call time, not from m_down, and is false while disconnected.
    const auto keycode = keyCode == Shortcut::fnKeyCode ? std::optional<int>(X11KeyCodes::fnRoleKeycode)
                                                        : X11KeyCodes::toX11(keyCode);
    return keycode && queryKeymap()[*keycode];
}

quint64 X11KeyboardBackend::currentFlags() const { return flagsOf(queryKeymap()); }

bool X11KeyboardBackend::connect()
{
    m_display = X11Display::open(m_displayName);
    if (!m_display) {
        log::error(QStringLiteral("The shortcut monitor cannot reach the X display."));
        return false;
    }
    if (!m_display->hasXInput21()) {
        log::error(QStringLiteral("The X server lacks XInput 2.1, so the shortcut monitor cannot observe keys."));
        return false;
    }
    Display* display = m_display->get();
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    // An unmapped 1×1 input-only window owned by this connection. It is never shown;
    // connectionResource hands out its id so the connection can be named to the server.
    m_window = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    // Raw events come from every master device on the root window, whoever has the focus, so keys
    // are seen even while no grab holds.
    XISelectEvents(display, root, &mask, 1);

    Bool supported = False;
    // With detectable auto-repeat the server sends no fake releases for a held key, so a repeat
    // shows up as a second press while m_down already has the key.
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);

    m_modifiers = X11ModifierMap::read(display);
    findSyntheticDevices();
    // Seeding m_down with the keys already held makes their next press count as a repeat rather
    // than a fresh press.
    m_down = queryKeymap();

    m_notifier = std::make_unique<QSocketNotifier>(m_display->fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Replies read from the socket can carry events along; they wait in Xlib's queue.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        // The socket notifier fires only on new socket data. Events that Xlib already pulled into
        // its queue while reading a reply would otherwise wait until more data arrives.
        m_aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_display && !m_display->isBroken() && XEventsQueued(m_display->get(), QueuedAlready) > 0)
                readEvents();
        });
    }
    XFlush(display);
    return true;
}

void X11KeyboardBackend::disconnect()
{
    // The notifier and the aboutToBlock hook go first, so no callback can reach a connection that
    // is being torn down.
    m_notifier.reset();
    QObject::disconnect(m_aboutToBlock);
    // Ungrabbing and destroying the window need a working connection. A broken one is only
    // dropped, and the state below is reset either way.
    if (m_display && !m_display->isBroken()) {
        ungrab();
        if (m_window)
            XDestroyWindow(m_display->get(), m_window);
        XFlush(m_display->get());
    }
    m_window = 0;
    m_display.reset();
    m_grabbed = false;
    m_grabbedKeycode = 0;
    m_down.reset();
    if (m_typing)
        m_typing->setGrabbedKeycode(0);
}

bool X11KeyboardBackend::grab()
{
    m_grabbed = false;
    // Here m_grabbed means the shortcut is being watched, not that a grab exists; m_grabbedKeycode
    // stays 0 in this case.
    if (m_shortcut.isHeldAlone()) {
        // A key held alone (Right Ctrl as fn, Right Alt, …) always passes on: nothing is grabbed.
        m_grabbed = true;
        return true;
    }
    const auto keycode = X11KeyCodes::toX11(m_shortcut.keyCode);
    if (!keycode) {
        reportGrabFailure(QStringLiteral("The shortcut %1 has no key on X11 and cannot be watched.").arg(m_shortcut.keyCode));
        return false;
    }
    const auto mask = m_modifiers.xMask(m_shortcut.modifiers);
    if (!mask) {
        reportGrabFailure(QStringLiteral("The shortcut %1 needs a modifier this X server does not have (Alt or Super).")
                              .arg(m_shortcut.display()));
        return false;
    }
    Display* display = m_display->get();
    const Window root = DefaultRootWindow(display);
    // A passive grab matches its modifiers exactly, so Caps Lock and Num Lock combinations are
    // grabbed as well. For example, Ctrl+Shift with Num Lock on Mod2 gives Ctrl|Shift, with Lock,
    // with Mod2, and with Lock|Mod2.
    QList<unsigned> variants{*mask, *mask | LockMask};
    if (m_modifiers.numLockMask)
        variants << (*mask | m_modifiers.numLockMask) << (*mask | LockMask | m_modifiers.numLockMask);
    X11Display::ErrorTrap trap(*m_display);
    for (unsigned variant : variants)
        XGrabKey(display, *keycode, variant, root, False, GrabModeAsync, GrabModeAsync);
    const int error = trap.sync();
    if (error != 0) {
        // Some variants may have succeeded before the error. Ungrabbing with AnyModifier removes
        // all of them, so no partial grab is left.
        XUngrabKey(display, *keycode, AnyModifier, root);
        trap.sync();
        if (error == BadAccess)
            reportGrabFailure(
                QStringLiteral("The shortcut %1 cannot be watched: another application has already grabbed it.")
                    .arg(m_shortcut.display()));
        else
            reportGrabFailure(QStringLiteral("The shortcut %1 cannot be grabbed (X error %2).").arg(m_shortcut.display()).arg(error));
        return false;
    }
    m_grabbedKeycode = *keycode;
    m_grabbed = true;
    // Clearing the remembered failure means that a later refusal, even for the same reason, is
    // logged again.
    m_grabFailure.clear();
    if (m_typing)
        m_typing->setGrabbedKeycode(*keycode);
    return true;
}

// The health check retries a refused grab every second; the reason is logged once.
void X11KeyboardBackend::reportGrabFailure(const QString& reason)
{
    // Only a reason that differs from the last one logged is written.
    if (reason == m_grabFailure)
        return;
    m_grabFailure = reason;
    log::error(reason);
}

void X11KeyboardBackend::ungrab()
{
    if (m_grabbedKeycode && m_display && !m_display->isBroken()) {
        Display* display = m_display->get();
        // AnyModifier releases every Lock and Num Lock variant that grab placed.
        XUngrabKey(display, m_grabbedKeycode, AnyModifier, DefaultRootWindow(display));
        XFlush(display);
    }
    m_grabbedKeycode = 0;
    m_grabbed = false;
    if (m_typing)
        m_typing->setGrabbedKeycode(0);
}

void X11KeyboardBackend::readEvents()
{
    // m_reading stops re-entry if a handler spins the event loop, and a null display means there
    // is nothing to read.
    if (m_reading || !m_display)
        return;
    m_reading = true;
    X11Display* const current = m_display.get();
    Display* const display = current->get();
    // The loop also stops if a handler replaced or dropped the connection, so events are never
    // read through a stale Display pointer.
    while (m_display.get() == current && !current->isBroken() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type == GenericEvent && cookie->extension == current->xiOpcode()) {
            // XInput 2 event data has to be fetched before use and freed afterwards. It is freed
            // before handleKey, which may take a while or reconnect.
            if (XGetEventData(display, cookie)) {
                if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                    const int keycode = raw->detail;
                    const bool press = cookie->evtype == XI_RawKeyPress;
                    const bool synthetic = m_syntheticDevices.contains(raw->sourceid);
                    // The last raw key is remembered so the matching core event delivered during a
                    // grab is not counted twice.
                    m_lastRaw = {keycode, press, raw->time};
                    XFreeEventData(display, cookie);
                    handleKey(keycode, press, synthetic);
                } else {
                    XFreeEventData(display, cookie);
                }
            }
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            // While our grab holds the keyboard the server keeps raw events from us and sends
            // core events instead; the one that started the grab came as a raw event too.
            const XKeyEvent& key = event.xkey;
            const bool press = event.type == KeyPress;
            const RawKey core{int(key.keycode), press, key.time};
            // A core event is passed on as possibly synthetic, because its source device is not
            // known.
            if (!(core == m_lastRaw))
                handleKey(core.keycode, press, true);
        } else if (event.type == MappingNotify) {
            // Xlib's cached keyboard mapping is updated first, so the modifier map below reads the
            // new keysyms.
            XRefreshKeyboardMapping(&event.xmapping);
            refreshModifiers();
        } else if (event.type == current->xkbEventBase()) {
            // All XKB notices share one event type; the XKB subtype tells a keyboard or keymap
            // change from the rest.
            const int kind = reinterpret_cast<XkbEvent*>(&event)->any.xkb_type;
            if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify)
                refreshModifiers();
        }
    }
    m_reading = false;
    // m_reading is cleared first, so a handler that calls enable from inside SourceDisabled can
    // reconnect and read again.
    if (m_display.get() == current && current->isBroken()) {
        disconnect();
        log::error(QStringLiteral("The shortcut monitor lost its X connection."));
        deliver({EventType::SourceDisabled});
    }
}

void X11KeyboardBackend::handleKey(int keycode, bool press, bool maybeSynthetic)
{
    // Keycodes outside 1–255 do not fit the 256-bit key state and are ignored.
    if (keycode <= 0 || keycode > 255)
        return;
    // The typing tracker consumes the key events that its own text sink injected, so typed text
    // never reaches the handler.
    if (m_typing && maybeSynthetic && m_typing->takeOwn(keycode, press))
        return;
    const bool repeat = press && m_down[keycode];
    m_down[keycode] = press;
    // Flags are computed after the key state changes, so pressing Shift reports the shift flag and
    // releasing it clears the flag.
    const quint64 flags = flagsOf(m_down);
    if (keycode == X11KeyCodes::fnRoleKeycode) {
        // The fn-role key (Right Ctrl) is always reported as the fn key code, and its auto-repeats
        // are dropped.
        if (!repeat)
            deliver({EventType::FlagsChanged, Shortcut::fnKeyCode, flags, false, press});
        return;
    }
    // A keycode with no stored counterpart is reported as key code -1.
    const qint64 keyCode = X11KeyCodes::fromX11(keycode).value_or(-1);
    if (m_modifiers.isModifierKey(keycode)) {
        if (!repeat)
            deliver({EventType::FlagsChanged, keyCode, flags, false, press});
        return;
    }
    deliver({press ? EventType::KeyDown : EventType::KeyUp, keyCode, flags, repeat});
}

void X11KeyboardBackend::deliver(const Event& event)
{
    // The handler may replace itself (a new tap) while it runs.
    if (const Handler handler = m_handler)
        handler(event);
}

void X11KeyboardBackend::refreshModifiers()
{
    // Only called from readEvents, which has already checked that the display is present.
    X11ModifierMap map = X11ModifierMap::read(m_display->get());
    if (map == m_modifiers)
        return;
    m_modifiers = std::move(map);
    // The grab's modifier masks may have moved, for example when Alt is now on another ModN. A
    // held-alone shortcut has no grabbed keycode and needs no new grab.
    if (m_grabbedKeycode) {
        ungrab();
        grab();
    }
}

void X11KeyboardBackend::findSyntheticDevices()
{
    m_syntheticDevices.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(m_display->get(), XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        // XTest's slave keyboards are named with "XTEST". Raw events from these devices are
        // treated as possibly injected.
        if (devices[i].use == XISlaveKeyboard && QByteArray(devices[i].name).contains("XTEST"))
            m_syntheticDevices.append(devices[i].deviceid);
    }
    if (devices)
        XIFreeDeviceInfo(devices);
}

quint64 X11KeyboardBackend::flagsOf(const std::bitset<256>& keys) const
{
    unsigned mask = 0;
    for (int keycode = 0; keycode < 256; ++keycode)
        if (keys[keycode])
            mask |= m_modifiers.maskOfKeycode[keycode];
    // Right Ctrl sets ControlMask here, so while it is held the result carries both the control
    // flag and the fn flag.
    quint64 flags = m_modifiers.storedFlags(mask);
    if (keys[X11KeyCodes::fnRoleKeycode])
        flags |= ModifierBits::fn;
    return flags;
}

std::bitset<256> X11KeyboardBackend::queryKeymap() const
{
    std::bitset<256> keys;
    // An empty set, with no key down, is returned when there is no usable connection.
    if (!m_display || m_display->isBroken())
        return keys;
    char bits[32] = {};
    XQueryKeymap(m_display->get(), bits);
    for (int keycode = 0; keycode < 256; ++keycode)
        keys[keycode] = (bits[keycode / 8] >> (keycode % 8)) & 1;
    return keys;
}

} // namespace velnora
