#pragma once

#include "desktop/KeyboardSeat.h"

#include <QByteArray>

#include <memory>

namespace velnora {

class X11Display;

// The user's keyboard as XWayland sees it beside a Wayland compositor. XWayland gets the keys only
// while one of its windows has the focus, so the modifiers are known only then; its keyboard
// device is enabled exactly while the compositor's seat has a keyboard.
class X11KeyboardSeat final : public KeyboardSeat {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11KeyboardSeat(QByteArray displayName = {});
    ~X11KeyboardSeat() override;

    std::optional<bool> modifierHeld() const override;
    std::optional<bool> hasKeyboard() const override;

private:
    X11Display* display() const;

    QByteArray m_displayName;
    mutable std::unique_ptr<X11Display> m_display;
};

} // namespace velnora
