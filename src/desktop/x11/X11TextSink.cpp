#include "desktop/x11/X11TextSink.h"

#include "common/Log.h"
#include "desktop/AstralTyping.h"
#include "desktop/FocusedWindow.h"
#include "desktop/PasteClipboard.h"
#include "desktop/EventWait.h"
#include "desktop/x11/X11DeviceKeys.h"
#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11KeyCodes.h"
#include "desktop/x11/X11TypingTracker.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <QTextBoundaryFinder>

#include <algorithm>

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

struct Run {
    QString text;
    bool paste;
};

// The chunk cut into what is typed and what is pasted: whole characters (an emoji with its
// joiners and modifiers) holding anything above U+FFFF are pasted.
QList<Run> astralRuns(QStringView chunk)
{
    QList<Run> runs;
    const QString text = chunk.toString();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (characters.toNextBoundary() != -1) {
        const QStringView character = QStringView(text).mid(start, characters.position() - start);
        start = characters.position();
        const bool paste = std::any_of(character.begin(), character.end(), [](QChar unit) { return unit.isSurrogate(); });
        if (!runs.isEmpty() && runs.last().paste == paste)
            runs.last().text += character;
        else
            runs.append({character.toString(), paste});
    }
    return runs;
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

X11TextSink::~X11TextSink()
{
    if (m_clipboardSaved)
        m_clipboard->restore();
    restoreSpares();
}

void X11TextSink::pasteWhereKeysFail(std::unique_ptr<PasteClipboard> clipboard, std::unique_ptr<FocusedWindow> window,
                                     Clock& clock)
{
    m_clipboard = std::move(clipboard);
    m_window = std::move(window);
    m_pasteClock = &clock;
}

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
    // With a Shift key each spare keycode carries two characters, halving the remaps.
    m_spares = X11SpareKeycodes(spare, m_modifiers.shiftKeycode ? 2 : 1);
    return true;
}

void X11TextSink::begin()
{
    m_restoreTimer.stop();
    m_began = true;
    m_canType = false;
    m_capsLocked = false;
    m_releasedModifiers.clear();
    if (!ensureConnected())
        return;
    Display* display = m_display->get();
    waitForModifiersUp();
    m_canType = clearModifiers();
    // Caps Lock would turn typed letters into capitals: off while typing, back on after.
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    m_capsLocked = state.locked_mods & LockMask;
    if (m_capsLocked)
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    XSync(display, False);
}

void X11TextSink::end()
{
    if (!m_began)
        return;
    m_began = false;
    if (m_clipboardSaved)
        m_clipboard->restore();
    m_clipboardSaved = false;
    if (!m_display || m_display->isBroken())
        return;
    Display* display = m_display->get();
    if (m_capsLocked)
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    // A key a keyboard held is pressed again only while it still holds it: let go during the
    // typing, it would stay down for good.
    const QList<int> stillHeld = m_heldByKeyboards.isEmpty() ? QList<int>() : keysHeldByKeyboards(display, m_heldByKeyboards);
    for (int keycode : std::as_const(m_releasedModifiers)) {
        if (!m_heldByKeyboards.contains(keycode) || stillHeld.contains(keycode))
            send(keycode, true);
    }
    m_releasedModifiers.clear();
    m_heldByKeyboards.clear();
    XSync(display, False);
    if (!m_spares.mapped().isEmpty())
        m_restoreTimer.start();
}

bool X11TextSink::post(QStringView chunk)
{
    if (!m_canType || !m_display || m_display->isBroken())
        return false;
    if (!m_clipboard || !dropsTypedAstralCharacters(m_window->windowClass()))
        return typeKeys(chunk);
    bool complete = true;
    for (const Run& run : astralRuns(chunk))
        complete = (run.paste ? paste(run.text) : typeKeys(run.text)) && complete;
    return complete;
}

bool X11TextSink::typeKeys(QStringView chunk)
{
    const QHash<unsigned long, Stroke> strokes = layoutStrokes();

    // Each character: a key of the layout, or (no keycode yet) a keysym for a spare keycode.
    struct Item {
        Stroke stroke;
        unsigned long keysym = 0;
    };
    QList<Item> items;
    for (const char32_t codePoint : chunk.toUcs4()) {
        if (isControl(codePoint))
            continue;
        auto stroke = strokes.constFind(xkb_utf32_to_keysym(codePoint));
        if (stroke == strokes.constEnd())
            stroke = strokes.constFind(0x1000000 + codePoint);
        items.append(stroke != strokes.constEnd() ? Item{*stroke} : Item{{}, spareKeysym(codePoint)});
    }

    bool complete = true;
    qsizetype next = 0;
    while (next < items.size()) {
        QList<unsigned long> keysyms;
        for (qsizetype i = next; i < items.size(); ++i)
            if (items[i].keysym)
                keysyms.append(items[i].keysym);
        // Every keycode this stretch needs is remapped in one go and seen by clients before
        // the first press; what does not fit in the pool goes in the next stretch.
        const X11SpareKeycodes::Batch batch = m_spares.place(keysyms, now());
        remap(batch);
        qsizetype placed = 0;
        for (; next < items.size(); ++next) {
            const Item& item = items[next];
            if (!item.keysym) {
                strike(item.stroke);
                continue;
            }
            if (placed == batch.count) {
                if (batch.count > 0)
                    break; // the rest goes in the next stretch
                complete = false; // no spare keycode at all
                continue;
            }
            const X11SpareKeycodes::Key key = batch.keys[placed++];
            strike({key.keycode, key.shifted});
            m_spares.pressed(key, now());
        }
    }
    XSync(m_display->get(), False);
    return complete && !m_display->isBroken();
}

bool X11TextSink::paste(const QString& text)
{
    Display* display = m_display->get();
    const int control = XKeysymToKeycode(display, XK_Control_L);
    const int v = XKeysymToKeycode(display, XK_v);
    if (!control || !v) {
        log::error(QStringLiteral("The keyboard map has no Ctrl+V, so characters the window drops cannot be pasted."));
        return false;
    }
    if (!m_clipboardSaved)
        m_clipboard->save();
    m_clipboardSaved = true;
    // Shared with the clipboard, which may be read after the wait is over. A clipboard manager
    // may copy the text before the paste does, so only a read after the keys counts.
    const auto reads = std::make_shared<int>(0);
    if (!m_clipboard->offer(text, [reads] { ++*reads; })) {
        log::error(QStringLiteral("Characters the focused window drops when typed cannot be pasted: there is no clipboard."));
        return false;
    }
    const int before = *reads;
    send(control, true);
    send(v, true);
    send(v, false);
    send(control, false);
    XSync(display, False);
    // The window reads the clipboard when it handles the keys, and takes no later key before it
    // holds the text.
    const bool pasted = waitRunningEvents(*m_pasteClock, pasteWait, [reads, before] { return *reads > before; });
    if (!pasted)
        log::error(QStringLiteral("The focused window did not take the pasted characters."));
    return pasted && !m_display->isBroken();
}

QList<int> X11TextSink::heldModifiers() const
{
    char bits[32] = {};
    XQueryKeymap(m_display->get(), bits);
    QList<int> held;
    for (int keycode : m_modifiers.heldModifierKeycodes)
        if ((bits[keycode / 8] >> (keycode % 8)) & 1)
            held.append(keycode);
    return held;
}

void X11TextSink::waitForModifiersUp()
{
    const auto deadline = now() + modifierWait;
    while (!heldModifiers().isEmpty() && now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Text typed while a modifier is down would arrive as shortcuts (Ctrl+X cuts, Alt+Space opens a
// menu): modifiers still held after the wait are let go for the typing and pressed again after
// it, where the user still holds them. Nothing is typed while one stays logically down.
bool X11TextSink::clearModifiers()
{
    Display* display = m_display->get();
    m_releasedModifiers = heldModifiers();
    if (!m_releasedModifiers.isEmpty() && m_display->hasXInput21())
        m_heldByKeyboards = keysHeldByKeyboards(display, m_releasedModifiers);
    if (!m_releasedModifiers.isEmpty())
        log::info(QStringLiteral("A modifier key is still held; it is let go while typing."));
    for (int keycode : std::as_const(m_releasedModifiers))
        send(keycode, false);
    XkbLatchModifiers(display, XkbUseCoreKbd, 0xff, 0);
    XSync(display, False);
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    const unsigned down = (state.base_mods | state.latched_mods) & ~(LockMask | m_modifiers.numLockMask);
    if (down != 0) {
        log::error(QStringLiteral("A modifier stays down, so the text was not typed."));
        return false;
    }
    return true;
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

void X11TextSink::remap(const X11SpareKeycodes::Batch& batch)
{
    if (batch.remaps.isEmpty())
        return;
    Display* display = m_display->get();
    if (batch.readyAt > now()) {
        XSync(display, False);
        std::this_thread::sleep_for(batch.readyAt - now());
    }
    for (const X11SpareKeycodes::Remap& change : batch.remaps) {
        KeySym syms[2] = {change.keysyms[0], change.keysyms[1]};
        XChangeKeyboardMapping(display, change.keycode, 2, syms, 1);
    }
    XSync(display, False);
    std::this_thread::sleep_for(remapSettle);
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
