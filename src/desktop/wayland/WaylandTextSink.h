#pragma once

#include "desktop/TextSink.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <memory>

struct zwp_virtual_keyboard_v1;

namespace velnora {

class WaylandConnection;

// Types text through a virtual keyboard (zwp_virtual_keyboard_manager_v1, offered by wlroots
// compositors) given a keymap of its own for each chunk, so every character types exactly.
// The compositor applies the virtual keyboard's own modifier state, always none, to its keys,
// so a shortcut modifier the user still holds never turns the text into key combinations.
class WaylandTextSink final : public TextSink {
public:
    // `displayName` empty means $WAYLAND_DISPLAY.
    explicit WaylandTextSink(QByteArray displayName = {});
    ~WaylandTextSink() override;

    bool isTrusted() const override;
    bool post(QStringView chunk) override;

private:
    bool ensureConnected();
    void disconnect();

    QByteArray m_displayName;
    std::unique_ptr<WaylandConnection> m_connection;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    QElapsedTimer m_clock;
};

} // namespace velnora
