#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace velnora {

// What typing through the desktop can see of the user's keyboard. Each answer is empty where this
// way cannot see it.
class KeyboardSeat {
public:
    virtual ~KeyboardSeat() = default;
    // Whether the user holds Ctrl, Alt, Shift or Super: the shortcut that started the typing may
    // still be down, and keys typed beside it would arrive as shortcuts.
    virtual std::optional<bool> modifierHeld() const = 0;
    // Whether the desktop's seat has a keyboard at all: keys of a keyboard the seat only gains with
    // Velnora's own are dropped until its applications have taken it.
    virtual std::optional<bool> hasKeyboard() const = 0;
};

// Several ways to look, asked in order: the first that can see answers.
class KeyboardSeats final : public KeyboardSeat {
public:
    explicit KeyboardSeats(std::vector<std::unique_ptr<KeyboardSeat>> ways);
    ~KeyboardSeats() override;

    std::optional<bool> modifierHeld() const override;
    std::optional<bool> hasKeyboard() const override;

private:
    std::vector<std::unique_ptr<KeyboardSeat>> m_ways;
};

} // namespace velnora
