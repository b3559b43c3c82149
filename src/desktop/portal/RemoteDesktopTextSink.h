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
// (accents missing from the layout, other scripts, emoji) are pasted: at the first paste of a
// text the user's clipboard is taken aside, each paste puts its characters there, presses the
// window's paste keys and waits until the window has read them (or `pasteWait` when it never
// does); when the text is done the user's clipboard is put back.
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
    void end() override;
    bool post(QStringView chunk) override;
    void requestAccess() override;
    bool accessRefused() const override;

    // A run of text and whether it goes as keysyms (else pasted).
    struct Run {
        QString text;
        bool keysyms;
    };
    // The runs of a chunk: whole characters (a letter with its accents, an emoji sequence) are
    // typed only when every code point of them has a key; the spaces between two pasted words go
    // with them, so a sentence in another script is one paste.
    static QList<Run> runs(QStringView chunk, const KeysymLayout& layout);

private:
    bool postRuns(QStringView chunk);
    bool typeKeysyms(const QString& text);
    bool paste(const QString& text);

    Parts m_parts;
    Clock& m_clock;
    bool m_clipboardSaved = false;
};

} // namespace velnora
