#include "desktop/portal/RemoteDesktopTextSink.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "desktop/FocusedWindow.h"
#include "desktop/KeysymLayout.h"
#include "desktop/PasteClipboard.h"
#include "desktop/PasteKeys.h"
#include "desktop/portal/RemoteDesktopPortal.h"

#include <QEventLoop>
#include <QTextBoundaryFinder>

#include <xkbcommon/xkbcommon.h>

namespace velnora {
namespace {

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

void RemoteDesktopTextSink::end()
{
    if (m_clipboardSaved)
        m_parts.clipboard->restore();
    m_clipboardSaved = false;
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
        if (!portal.ensureSession())
            return false;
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
    bool posted = true;
    for (const Run& run : runs(chunk, *m_parts.layout)) {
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
    const auto served = std::make_shared<bool>(false);
    if (!clipboard.offer(text, [served] { *served = true; })) {
        log::error(QStringLiteral("Characters the keyboard layout lacks cannot be pasted: there is no clipboard."));
        return false;
    }
    const QList<int> keys = pasteKeysFor(m_parts.window->windowClass());
    bool pressed = true;
    for (const int key : keys)
        pressed = m_parts.portal->keycode(key, true) && pressed;
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        pressed = m_parts.portal->keycode(*key, false) && pressed;

    // The window reads the clipboard when it handles the keys: serve it until then.
    bool waited = false;
    const std::unique_ptr<Timer> timer = m_clock.createTimer();
    timer->start(pasteWait, [&waited] { waited = true; });
    QEventLoop loop;
    while (pressed && !*served && !waited)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (pressed && !*served)
        log::error(QStringLiteral("The focused window did not take the pasted characters."));
    return pressed && *served;
}

} // namespace velnora
