#pragma once

#include "desktop/KeyboardSeat.h"
#include "desktop/TextSink.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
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
//
// The portal reports no key state and the keys it sends are not echoed back, so what typing can
// see of the user's keyboard comes from the seat (see KeyboardSeat): before a text, the user's
// modifiers are waited for, and before the first key of a session its keyboard is brought in.
class RemoteDesktopTextSink final : public TextSink {
public:
    // A window of a busy GNOME session read a paste more than half a second after its keys, and
    // GNOME's own copy of a new clipboard came as late: waited for less, the user's clipboard
    // was put back first and pasted in the text's place. Beside two busy loops, GNOME's text
    // editor once took longer than 2.5 s.
    static constexpr std::chrono::milliseconds pasteWait{5000};
    // How long a text waits for the user to let go of the modifiers; held longer, it is not typed.
    static constexpr std::chrono::milliseconds modifierWait{2000};
    // Where the modifiers cannot be seen (a Wayland window has the focus and the keyboards cannot
    // be read), every text waits this long, time enough to let go of a desktop shortcut such as
    // Ctrl+Alt+D that started it.
    static constexpr std::chrono::milliseconds unseenModifierWait{500};
    // A new session's keyboard: how long a seat without one waits for it, and how long the windows
    // are then given to take it and the focus back from the desktop's dialog (GNOME 43 took 20 to
    // 100 ms).
    static constexpr std::chrono::milliseconds keyboardWait{2000};
    static constexpr std::chrono::milliseconds keyboardSettle{250};
    static constexpr std::chrono::milliseconds pollInterval{10};
    // The paste settle on the desktops: GTK took more than 150 ms to insert a read paste on a
    // busy machine.
    static constexpr std::chrono::milliseconds desktopPasteSettle{300};

    struct Parts {
        std::unique_ptr<RemoteDesktopPortal> portal;
        std::unique_ptr<KeysymLayout> layout;
        std::unique_ptr<PasteClipboard> clipboard;
        std::unique_ptr<FocusedWindow> window;
        // None: nothing is waited for.
        std::unique_ptr<KeyboardSeat> seat = {};
        // The desktop copies every new clipboard once by itself (GNOME's compositor does, so that
        // it outlives its owner): that first read is not the window's paste.
        bool clipboardKeeper = false;
        // How long a window that has read a paste is given to insert it before the next keys: GTK
        // reads the paste in the background, so keys typed after it arrived before it on GNOME
        // ("caf au léait"). Where it is set, a chunk with anything to paste is pasted whole.
        std::chrono::milliseconds pasteSettle{0};
    };
    RemoteDesktopTextSink(Parts parts, Clock& clock);
    ~RemoteDesktopTextSink() override;

    bool isTrusted() const override;
    void begin() override;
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
    void readyKeyboard();
    // Runs the event loop until `done` or `limit` has passed; whether `done`.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

    Parts m_parts;
    Clock& m_clock;
    bool m_clipboardSaved = false;
    bool m_modifiersHeld = false;
};

} // namespace velnora
