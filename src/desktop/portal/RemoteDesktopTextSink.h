#pragma once

#include "desktop/TextSink.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace velnora {

class Clock;
class FocusedWindow;
class KeysymLayout;
class PasteClipboard;
class RemoteDesktopPortal;

// Types through the RemoteDesktop portal. A character the session's layout has a key for goes
// as its keysym, pressed and released; the desktop finds the key. Characters no key produces
// (accents missing from the layout, other scripts, emoji) are pasted: the user's clipboard is
// taken aside, the text put there, the window's paste keys pressed, and once the window has read
// the text (or after `pasteWait` when it never does) the user's clipboard is put back.
class RemoteDesktopTextSink final : public TextSink {
public:
    static constexpr std::chrono::milliseconds pasteWait{500};

    struct Parts {
        std::unique_ptr<RemoteDesktopPortal> portal;
        std::unique_ptr<KeysymLayout> layout;
        std::unique_ptr<PasteClipboard> clipboard;
        std::unique_ptr<FocusedWindow> window;
    };
    RemoteDesktopTextSink(Parts parts, Clock& clock);
    ~RemoteDesktopTextSink() override;

    bool isTrusted() const override;
    bool post(QStringView chunk) override;

    // A run of text and whether it goes as keysyms (else pasted).
    struct Run {
        QString text;
        bool keysyms;
    };
    // The runs of a chunk: whole characters (a letter with its accents, an emoji sequence) are
    // typed only when every code point of them has a key.
    static QList<Run> runs(QStringView chunk, const KeysymLayout& layout);

private:
    bool typeKeysyms(const QString& text);
    bool paste(const QString& text);

    Parts m_parts;
    Clock& m_clock;
};

} // namespace velnora
