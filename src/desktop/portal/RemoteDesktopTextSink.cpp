#include "desktop/portal/RemoteDesktopTextSink.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "desktop/EventWait.h"
#include "desktop/FocusedWindow.h"
#include "desktop/KeysymLayout.h"
#include "desktop/PasteClipboard.h"
#include "desktop/PasteKeys.h"
#include "desktop/portal/RemoteDesktopPortal.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <xkbcommon/xkbcommon.h>

namespace velnora {
namespace {

constexpr int leftShift = 42; // KEY_LEFTSHIFT: alone, it types nothing and triggers nothing

bool hasKeys(QStringView character, const KeysymLayout& layout)
{
    for (const char32_t codePoint : character.toUcs4()) {
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(codePoint);
        if (keysym == XKB_KEY_NoSymbol || !layout.produces(keysym))
            return false;
    }
    return true;
}

} // namespace

RemoteDesktopTextSink::RemoteDesktopTextSink(Parts parts, Clock& clock)
    : m_parts(std::move(parts))
    , m_clock(clock)
{
}

RemoteDesktopTextSink::~RemoteDesktopTextSink()
{
    end();
}

bool RemoteDesktopTextSink::isTrusted() const
{
    return m_parts.portal->isUsable();
}

void RemoteDesktopTextSink::requestAccess() { m_parts.portal->allowAskingAgain(); }

bool RemoteDesktopTextSink::accessRefused() const { return m_parts.portal->wasRefused(); }

// The user's shortcut may still be down (a desktop shortcut runs `velnora toggle` on its press, and
// a quick answer is typed before its keys are let go): keys typed beside it would be shortcuts.
// The portal can only add keys to what the user holds, never let go of them, so a text waits.
void RemoteDesktopTextSink::begin()
{
    m_modifiersHeld = false;
    const KeyboardSeat* seat = m_parts.seat.get();
    if (!seat)
        return;
    const std::optional<bool> held = seat->modifierHeld();
    if (!held) {
        waitFor([] { return false; }, unseenModifierWait);
        return;
    }
    if (!*held)
        return;
    if (!waitFor([seat] { return seat->modifierHeld() != true; }, modifierWait)) {
        log::error(QStringLiteral("A modifier stays down, so the text was not typed."));
        m_modifiersHeld = true;
    }
}

void RemoteDesktopTextSink::end()
{
    if (m_clipboardSaved)
        m_parts.clipboard->restore();
    m_clipboardSaved = false;
}

bool RemoteDesktopTextSink::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    // What the seat shows is asked again at each tick; a clipboard read wakes the loop itself.
    return waitRunningEvents(m_clock, limit, done, pollInterval);
}

// The first keys of a new session were dropped on GNOME (20 of 23 characters of a first take, 2
// of 18 with a keyboard on the seat): mutter makes the session's keyboard with its first key, a
// seat without a keyboard of its own gains one then, and the window that had the focus before the
// desktop's dialog gets it back only after the dialog has answered. So a key that types nothing
// brings the keyboard in, typing waits until the seat shows one, and then gives the windows time
// to take it and the focus.
void RemoteDesktopTextSink::readyKeyboard()
{
    const KeyboardSeat* seat = m_parts.seat.get();
    RemoteDesktopPortal& portal = *m_parts.portal;
    if (!seat || !portal.keycode(leftShift, true) || !portal.keycode(leftShift, false))
        return;
    if (!waitFor([seat] { return seat->hasKeyboard() != false; }, keyboardWait))
        log::error(QStringLiteral("The desktop's seat shows no keyboard for Velnora's keys; typing goes on."));
    waitFor([] { return false; }, keyboardSettle);
}

QList<RemoteDesktopTextSink::Run> RemoteDesktopTextSink::runs(QStringView chunk, const KeysymLayout& layout)
{
    QList<Run> result;
    const QString text = chunk.toString();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (characters.toNextBoundary() != -1) {
        const qsizetype end = characters.position();
        const QStringView character = QStringView(text).mid(start, end - start);
        const bool keysyms = hasKeys(character, layout);
        if (!result.isEmpty() && result.last().keysyms == keysyms)
            result.last().text += character;
        else
            result.append({character.toString(), keysyms});
        start = end;
        // Spaces between two pasted runs join them.
        const qsizetype count = result.size();
        if (count >= 3 && !result[count - 1].keysyms && result[count - 2].keysyms && !result[count - 3].keysyms
            && result[count - 2].text.trimmed().isEmpty()) {
            result[count - 3].text += result[count - 2].text + result[count - 1].text;
            result.resize(count - 2);
        }
    }
    return result;
}

bool RemoteDesktopTextSink::post(QStringView chunk)
{
    RemoteDesktopPortal& portal = *m_parts.portal;
    // A session the desktop ended before the news of it arrived fails at the chunk's first key:
    // then a new session is asked for and the chunk typed again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_modifiersHeld || !portal.ensureSession())
            return false;
        if (portal.takeNewSession())
            readyKeyboard();
        const quint64 accepted = portal.acceptedEvents();
        if (postRuns(chunk))
            return true;
        if (portal.acceptedEvents() != accepted || portal.hasSession())
            return false;
    }
    return false;
}

bool RemoteDesktopTextSink::postRuns(QStringView chunk)
{
    const QList<Run> parts = runs(chunk, *m_parts.layout);
    // A window that inserts a paste in the background lets keys typed after it overtake it: there
    // a chunk with anything to paste is pasted whole.
    const bool pasteWhole = m_parts.pasteSettle.count() > 0 && parts.size() > 1
        && std::any_of(parts.begin(), parts.end(), [](const Run& run) { return !run.keysyms; });
    if (pasteWhole)
        return paste(chunk.toString());
    bool posted = true;
    for (const Run& run : parts) {
        if (!(run.keysyms ? typeKeysyms(run.text) : paste(run.text)))
            posted = false;
    }
    return posted;
}

bool RemoteDesktopTextSink::typeKeysyms(const QString& text)
{
    for (const char32_t codePoint : text.toUcs4()) {
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(codePoint);
        if (!m_parts.portal->keysym(keysym, true) || !m_parts.portal->keysym(keysym, false))
            return false;
    }
    return true;
}

bool RemoteDesktopTextSink::paste(const QString& text)
{
    PasteClipboard& clipboard = *m_parts.clipboard;
    if (!m_clipboardSaved)
        clipboard.save();
    m_clipboardSaved = true;
    // Shared with the clipboard, which may be read after the wait is over.
    const auto reads = std::make_shared<int>(0);
    if (!clipboard.offer(text, [reads] { ++*reads; })) {
        log::error(QStringLiteral("Characters the keyboard layout lacks cannot be pasted: there is no clipboard."));
        return false;
    }
    // The keeper's copy is not a paste: it is waited for before the keys, so that only a read
    // after them counts.
    if (m_parts.clipboardKeeper)
        waitFor([reads] { return *reads > 0; }, pasteWait);
    const int before = *reads;
    const QList<int> keys = pasteKeysFor(m_parts.window->windowClass());
    bool pressed = true;
    for (const int key : keys)
        pressed = m_parts.portal->keycode(key, true) && pressed;
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        pressed = m_parts.portal->keycode(*key, false) && pressed;

    // The window reads the clipboard when it handles the keys: serve it until then. Only then is
    // the user's clipboard put back, or the window would paste that instead.
    const bool pasted = pressed && waitFor([reads, before] { return *reads > before; }, pasteWait);
    if (pressed && !pasted)
        log::error(QStringLiteral("The focused window did not take the pasted characters."));
    if (pasted && m_parts.pasteSettle.count() > 0)
        waitFor([] { return false; }, m_parts.pasteSettle);
    return pasted;
}

} // namespace velnora
