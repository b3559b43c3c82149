#pragma once

#include "desktop/KeyboardSeat.h"
#include "desktop/evdev/EvdevKeyboards.h"

namespace velnora {

// The modifiers as the kernel's keyboards hold them, whatever window has the focus: read where the
// user may read the keyboards (the `input` group).
class EvdevKeyboardSeat final : public KeyboardSeat {
public:
    explicit EvdevKeyboardSeat(EvdevKeyboards::Roots roots = {});

    std::optional<bool> modifierHeld() const override;
    std::optional<bool> hasKeyboard() const override { return std::nullopt; }

private:
    EvdevKeyboards::Roots m_roots;
};

} // namespace velnora
