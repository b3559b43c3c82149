#pragma once

#include "desktop/TextSink.h"
#include "desktop/x11/X11ModifierMap.h"
#include "desktop/x11/X11SpareKeycodes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace velnora {

class Clock;
class FocusedWindow;
class PasteClipboard;
class X11Display;
class X11TypingTracker;

// Types text into the focused X11 window with XTest: characters of the current layout with
// their own key and shift level, any other character through a spare keycode lent its keysym.
// Where a window drops typed characters above U+FFFF, they are pasted through the borrowed
// clipboard, which is given back when the text is done.
class X11TextSink final : public QObject, public TextSink {
    Q_OBJECT

public:
    // How long typing waits for the user to let go of modifier keys before it goes on anyway.
    static constexpr std::chrono::milliseconds modifierWait{2000};
    // Spare keycodes go back to carrying nothing this long after the last chunk.
    static constexpr std::chrono::milliseconds restoreDelay{300};
    // Clients read a changed keymap some time after the change (Chromium asynchronously, and on a
    // busy machine 30 ms was seen not to be enough): a remapped keycode is pressed only this long
    // after its change reached the server. Spare keycodes are many, so a take waits once.
    static constexpr std::chrono::milliseconds remapSettle{60};
    // How long a paste waits for the window to read the clipboard.
    static constexpr std::chrono::milliseconds pasteWait{500};

    // `typing` is shared with the keyboard backend; `displayName` empty means $DISPLAY.
    explicit X11TextSink(std::shared_ptr<X11TypingTracker> typing = {}, QByteArray displayName = {},
                         QObject* parent = nullptr);
    ~X11TextSink() override;

    // Lets the sink paste where typed characters would be lost.
    void pasteWhereKeysFail(std::unique_ptr<PasteClipboard> clipboard, std::unique_ptr<FocusedWindow> window, Clock& clock);

    bool isTrusted() const override;
    void begin() override;
    bool post(QStringView chunk) override;
    void end() override;

private:
    struct Stroke {
        int keycode = 0;
        bool shift = false;
    };
    bool ensureConnected();
    bool typeKeys(QStringView text);
    bool paste(const QString& text);
    QList<int> heldModifiers() const;
    void waitForModifiersUp();
    bool clearModifiers();
    QHash<unsigned long, Stroke> layoutStrokes() const;
    void remap(const X11SpareKeycodes::Batch& batch);
    void strike(const Stroke& stroke);
    void send(int keycode, bool press);
    void restoreSpares();
    std::chrono::milliseconds now() const { return std::chrono::milliseconds(m_clock.elapsed()); }

    std::shared_ptr<X11TypingTracker> m_typing;
    QByteArray m_displayName;
    std::unique_ptr<X11Display> m_display;
    X11ModifierMap m_modifiers;
    X11SpareKeycodes m_spares;
    QElapsedTimer m_clock;
    QTimer m_restoreTimer;
    // What begin() changed for the typing, put back by end().
    bool m_began = false;
    bool m_canType = false;
    bool m_capsLocked = false;
    QList<int> m_releasedModifiers;
    // Those of them a keyboard held (not only synthetic events).
    QList<int> m_heldByKeyboards;
    std::unique_ptr<PasteClipboard> m_clipboard;
    std::unique_ptr<FocusedWindow> m_window;
    Clock* m_pasteClock = nullptr;
    bool m_clipboardSaved = false;
};

} // namespace velnora
