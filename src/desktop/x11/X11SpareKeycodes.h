#pragma once

#include <QList>

#include <chrono>

namespace velnora {

// Keycodes with no keysyms of their own, lent to characters the layout lacks. A keycode
// keeps its character until it is needed for another one, and is only given a new
// character once its last press is `reuseDelay` old, so a client that reads the keymap
// late still sees the character that keycode was pressed for.
class X11SpareKeycodes {
public:
    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds defaultReuseDelay{200};

    explicit X11SpareKeycodes(QList<int> keycodes = {}, Milliseconds reuseDelay = defaultReuseDelay);

    struct Assignment {
        int keycode = 0;
        bool remap = false;  // the keycode must be given the keysym before it is pressed
        Milliseconds readyAt{}; // not before this time
    };
    // The keycode to type `keysym` with at `now`; no keycode (0) when the pool is empty.
    Assignment assign(unsigned long keysym, Milliseconds now);
    void pressed(int keycode, Milliseconds now);

    // Keycodes that carry a keysym now, and forgetting them once they are restored.
    QList<int> mapped() const;
    void restored();
    bool isEmpty() const { return m_slots.isEmpty(); }
    bool contains(int keycode) const;

private:
    struct Slot {
        int keycode;
        unsigned long keysym = 0;
        bool used = false;
        Milliseconds lastPress{};
    };
    QList<Slot> m_slots;
    Milliseconds m_reuseDelay;
};

} // namespace velnora
