/*
 * KeyboardSeats asks each owned way in order and returns the first non-empty answer, or empty when
 * none can see.
 */
#include "desktop/KeyboardSeat.h"

namespace velnora {

KeyboardSeats::KeyboardSeats(std::vector<std::unique_ptr<KeyboardSeat>> ways)
    : m_ways(std::move(ways))
{
}

KeyboardSeats::~KeyboardSeats() = default;

std::optional<bool> KeyboardSeats::modifierHeld() const
{
    for (const auto& way : m_ways) {
        // A way answering false still wins; only an empty answer moves on.
        if (const auto held = way->modifierHeld())
            return held;
    }
    return std::nullopt;
}

std::optional<bool> KeyboardSeats::hasKeyboard() const
{
    for (const auto& way : m_ways) {
        if (const auto present = way->hasKeyboard())
            return present;
    }
    return std::nullopt;
}

} // namespace velnora
