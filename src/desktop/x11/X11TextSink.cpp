#include "desktop/x11/X11TextSink.h"

#include "common/Log.h"
#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11KeyCodes.h"
#include "desktop/x11/X11TypingTracker.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <thread>

namespace velnora {
namespace {

// The keysym a spare keycode is given: Latin-1 stands for itself, the rest is Unicode.
unsigned long spareKeysym(char32_t codePoint)
{
    return codePoint < 0x100 ? codePoint : 0x1000000 + codePoint;
}

bool isControl(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0);
}

} // namespace

X11TextSink::X11TextSink(std::shared_ptr<X11TypingTracker> typing, QByteArray displayName, QObject* parent)
    : QObject(parent)
    , m_typing(std::move(typing))
    , m_displayName(std::move(displayName))
{
    m_clock.start();
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(restoreDelay);
    connect(&m_restoreTimer, &QTimer::timeout, this, &X11TextSink::restoreSpares);
}

X11TextSink::~X11TextSink() { restoreSpares(); }

bool X11TextSink::isTrusted() const
{
    if (m_display && !m_display->isBroken())
        return m_display->hasXInput21() && m_display->hasXTest();
    return X11Display::canObserveAndInject(m_displayName);
}

bool X11TextSink::ensureConnected()
{
    if (m_display && !m_display->isBroken())
        return true;
    m_display = X11Display::open(m_displayName);
    if (!m_display || !m_display->hasXTest()) {
        log::error(QStringLiteral("Typing needs an X display with the XTEST extension."));
        m_display.reset();
        return false;
    }
    Display* display = m_display->get();
    m_modifiers = X11ModifierMap::read(display);

    // The pool: keycodes that carry no keysym at all and modify nothing.
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    QList<int> spare;
    for (int keycode = minKeycode; syms && keycode <= maxKeycode; ++keycode) {
        bool empty = true;
        for (int i = 0; i < perKeycode; ++i)
            empty = empty && syms[(keycode - minKeycode) * perKeycode + i] == NoSymbol;
        if (empty && !m_modifiers.isModifierKey(keycode) && keycode != X11KeyCodes::fnRoleKeycode)
            spare.append(keycode);
    }
    if (syms)
        XFree(syms);
    if (spare.isEmpty())
        log::error(QStringLiteral("The keyboard map has no free keycode, so characters outside the layout cannot be typed."));
    m_spares = X11SpareKeycodes(spare);
    return true;
}

bool X11TextSink::post(QStringView chunk)
{
    if (!ensureConnected())
        return false;
    Display* display = m_display->get();
    waitForModifiersUp();
    const QHash<unsigned long, Stroke> strokes = layoutStrokes();

    // Caps Lock would turn typed letters into capitals: off while typing, back on after.
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    const bool capsLocked = state.locked_mods & LockMask;
    if (capsLocked)
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);

    bool complete = true;
    for (const char32_t codePoint : chunk.toUcs4()) {
        if (codePoint == U'\n' || codePoint == U'\t') {
            const auto stroke = strokes.constFind(codePoint == U'\n' ? XK_Return : XK_Tab);
            if (stroke != strokes.constEnd())
                strike(*stroke);
            else
                complete = false;
            continue;
        }
        if (isControl(codePoint))
            continue;
        auto stroke = strokes.constFind(xkb_utf32_to_keysym(codePoint));
        if (stroke == strokes.constEnd())
            stroke = strokes.constFind(0x1000000 + codePoint);
        if (stroke != strokes.constEnd())
            strike(*stroke);
        else if (!typeWithSpare(codePoint))
            complete = false;
    }

    if (capsLocked)
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    if (!m_spares.mapped().isEmpty())
        m_restoreTimer.start();
    return complete && !m_display->isBroken();
}

void X11TextSink::waitForModifiersUp()
{
    const auto deadline = now() + modifierWait;
    for (;;) {
        char bits[32] = {};
        XQueryKeymap(m_display->get(), bits);
        bool held = false;
        for (int keycode : m_modifiers.heldModifierKeycodes)
            held = held || ((bits[keycode / 8] >> (keycode % 8)) & 1);
        if (!held)
            return;
        if (now() >= deadline) {
            log::info(QStringLiteral("A modifier key is still held; typing goes on."));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Keysym to the key and shift level that type it in the current group, without other modifiers.
QHash<unsigned long, X11TextSink::Stroke> X11TextSink::layoutStrokes() const
{
    QHash<unsigned long, Stroke> strokes;
    Display* display = m_display->get();
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb)
        return strokes;
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
        if (m_spares.contains(keycode) || m_modifiers.isModifierKey(keycode) || keycode == X11KeyCodes::fnRoleKeycode
            || (m_typing && keycode == m_typing->grabbedKeycode()))
            continue;
        const int groups = XkbKeyNumGroups(xkb, keycode);
        if (groups == 0)
            continue;
        const int group = state.group % groups;
        const XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, group);
        const int width = XkbKeyGroupWidth(xkb, keycode, group);
        for (int level = 0; level < width; ++level) {
            const KeySym sym = XkbKeySymEntry(xkb, keycode, level, group);
            if (sym == NoSymbol)
                continue;
            bool shift = false;
            if (level > 0) {
                for (int i = 0; i < type->map_count && !shift; ++i)
                    shift = type->map[i].active && type->map[i].level == level && type->map[i].mods.mask == ShiftMask;
                if (!shift || !m_modifiers.shiftKeycode)
                    continue;
            }
            const auto existing = strokes.constFind(sym);
            if (existing == strokes.constEnd() || (existing->shift && !shift))
                strokes.insert(sym, {keycode, shift});
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return strokes;
}

bool X11TextSink::typeWithSpare(char32_t codePoint)
{
    const unsigned long keysym = spareKeysym(codePoint);
    const auto assignment = m_spares.assign(keysym, now());
    if (!assignment.keycode)
        return false;
    Display* display = m_display->get();
    if (assignment.readyAt > now()) {
        XSync(display, False);
        std::this_thread::sleep_for(assignment.readyAt - now());
    }
    if (assignment.remap) {
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, assignment.keycode, 2, syms, 1);
    }
    strike({assignment.keycode, false});
    m_spares.pressed(assignment.keycode, now());
    return true;
}

void X11TextSink::strike(const Stroke& stroke)
{
    if (stroke.shift)
        send(m_modifiers.shiftKeycode, true);
    send(stroke.keycode, true);
    send(stroke.keycode, false);
    if (stroke.shift)
        send(m_modifiers.shiftKeycode, false);
}

void X11TextSink::send(int keycode, bool press)
{
    if (m_typing)
        m_typing->willSend(keycode, press);
    XTestFakeKeyEvent(m_display->get(), unsigned(keycode), press ? True : False, CurrentTime);
}

void X11TextSink::restoreSpares()
{
    m_restoreTimer.stop();
    if (!m_display || m_display->isBroken())
        return;
    const QList<int> mapped = m_spares.mapped();
    if (mapped.isEmpty())
        return;
    Display* display = m_display->get();
    for (int keycode : mapped) {
        KeySym nothing = NoSymbol;
        XChangeKeyboardMapping(display, keycode, 1, &nothing, 1);
    }
    XSync(display, False);
    m_spares.restored();
}

} // namespace velnora
