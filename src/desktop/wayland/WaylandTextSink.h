#pragma once

#include "desktop/TextSink.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <chrono>
#include <memory>

struct zwp_virtual_keyboard_v1;

namespace velnora {

class Clock;
class WaylandConnection;

// Types text through a virtual keyboard (zwp_virtual_keyboard_manager_v1, offered by wlroots
// compositors) given a keymap of its own for each chunk, so every character types exactly.
// The compositor applies the virtual keyboard's own modifier state, always none, to its keys,
// so a shortcut modifier the user still holds never turns the text into key combinations.
class WaylandTextSink final : public TextSink {
public:
    // On a seat that had no keyboard, the windows learn of the one Velnora's keys come from and
    // bind it in their own time: the first text waits this long before its first key.
    static constexpr std::chrono::milliseconds newKeyboardSettle{300};

    // `displayName` empty means $WAYLAND_DISPLAY.
    explicit WaylandTextSink(QByteArray displayName = {});
    WaylandTextSink(QByteArray displayName, Clock& clock);
    ~WaylandTextSink() override;

    bool isTrusted() const override;
    bool post(QStringView chunk) override;

private:
    bool ensureConnected();
    void disconnect();
    void awaitNewKeyboard();

    QByteArray m_displayName;
    std::unique_ptr<WaylandConnection> m_connection;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    // The seat had no keyboard before Velnora's: the next text waits for the windows to bind it.
    bool m_keyboardIsNew = false;
    QElapsedTimer m_clock;
    Clock& m_waitClock;
};

} // namespace velnora
