#pragma once

#include <QList>

#include <array>
#include <chrono>
#include <utility>

namespace velnora {

// Keycodes with no keysyms of their own, lent to characters the layout lacks, one per shift
// level (with two levels, a keycode carries a second character typed with Shift). A keycode
// keeps its characters until they are needed for others. Characters are placed a batch at a time so
// the typist can change the keymap once, let every client see that change, and only then press;
// a keycode is only given a new character once its last press is `reuseDelay` old, so a client
// that translates a press late still sees the character that keycode was pressed for.
class X11SpareKeycodes {
public:
    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds defaultReuseDelay{200};

    explicit X11SpareKeycodes(QList<int> keycodes = {}, int levels = 1, Milliseconds reuseDelay = defaultReuseDelay);

    struct Key {
        int keycode = 0;
        bool shifted = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Remap {
        int keycode = 0;
        std::array<unsigned long, 2> keysyms{}; // unshifted and shifted
        friend bool operator==(const Remap&, const Remap&) = default;
    };
    struct Batch {
        qsizetype count = 0;    // how many of the keysyms asked for were placed
        QList<Key> keys;        // the key of each placed keysym, in order
        QList<Remap> remaps;    // keycodes to give their keysyms before any press
        Milliseconds readyAt{}; // the remaps may not happen before this time
    };
    // Places `keysyms` in order, as many as the pool holds at once: a keysym already on a keycode
    // keeps it; no keycode is given two keysyms in one batch.
    Batch place(const QList<unsigned long>& keysyms, Milliseconds now);
    void pressed(Key key, Milliseconds now);

    // Keycodes that carry a keysym now, and forgetting them once they are restored.
    QList<int> mapped() const;
    void restored();
    bool isEmpty() const { return m_slots.isEmpty(); }
    bool contains(int keycode) const;

private:
    struct Slot {
        Key key;
        unsigned long keysym = 0;
        bool used = false;
        Milliseconds lastPress{};
    };
    Remap remapOf(int keycode) const;

    QList<Slot> m_slots; // every keycode's unshifted slot first, then the shifted ones
    Milliseconds m_reuseDelay;
};

} // namespace velnora
