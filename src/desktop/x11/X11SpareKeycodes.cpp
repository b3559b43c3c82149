/*
 * Hands out spare keycodes for injecting keysyms that the layout does not produce. Each keycode
 * gives one slot per level, the second level being the shifted one. place assigns the requested
 * keysyms to slots, reusing a slot that already carries a keysym and otherwise taking one that has
 * never been pressed or was pressed longest ago. It returns the keys to press, the keycode remaps
 * to apply first, and the earliest time pressing may start. The caller reports presses through
 * pressed and reports that the original mapping is back through restored.
 */
#include "desktop/x11/X11SpareKeycodes.h"

#include <QSet>

namespace velnora {

X11SpareKeycodes::X11SpareKeycodes(QList<int> keycodes, int levels, Milliseconds reuseDelay)
    : m_reuseDelay(reuseDelay)
{
    // For example, keycodes {200, 201} with two levels give the slots 200, 201, 200 shifted and
    // 201 shifted, in that order.
    for (int level = 0; level < levels; ++level)
        for (int keycode : keycodes)
            m_slots.append(Slot{{keycode, level == 1}});
}

X11SpareKeycodes::Batch X11SpareKeycodes::place(const QList<unsigned long>& keysyms, Milliseconds now)
{
    Batch batch;
    batch.readyAt = now;
    QSet<qsizetype> taken; // slots this batch presses: their keysym must not change under it
    const QSet<unsigned long> wanted(keysyms.begin(), keysyms.end());
    QList<qsizetype> changed;
    for (const unsigned long keysym : keysyms) {
        qsizetype chosen = -1;
        // A slot that already carries the keysym is reused without any remap or wait.
        for (qsizetype i = 0; i < m_slots.size() && chosen < 0; ++i)
            if (m_slots[i].keysym == keysym)
                chosen = i;
        if (chosen < 0) {
            // A slot never pressed first, else the one pressed longest ago; never one whose
            // keysym this batch still needs.
            for (qsizetype i = 0; i < m_slots.size(); ++i) {
                if (taken.contains(i) || (m_slots[i].keysym != 0 && wanted.contains(m_slots[i].keysym)))
                    continue;
                // The first slot never pressed is taken over any pressed slot. Among pressed
                // slots, the earliest lastPress wins.
                if (chosen < 0 || (m_slots[chosen].used && (!m_slots[i].used || m_slots[i].lastPress < m_slots[chosen].lastPress)))
                    chosen = i;
            }
            // When no slot is free, the rest of the keysyms are not placed; the caller sees this
            // as count being smaller than the number of keysyms.
            if (chosen < 0)
                break;
            changed.append(chosen);
            Slot& slot = m_slots[chosen];
            slot.keysym = keysym;
            if (slot.used)
                batch.readyAt = std::max(batch.readyAt, slot.lastPress + m_reuseDelay);
        }
        taken.insert(chosen);
        batch.keys.append(m_slots[chosen].key);
        ++batch.count;
    }
    for (const qsizetype slot : std::as_const(changed)) {
        // Each changed keycode is remapped once with both of its levels, even when both of its
        // slots changed in this batch.
        const Remap remap = remapOf(m_slots[slot].key.keycode);
        if (!batch.remaps.contains(remap))
            batch.remaps.append(remap);
    }
    return batch;
}

// A keycode with one character carries it on both levels, so Shift never makes it type nothing.
X11SpareKeycodes::Remap X11SpareKeycodes::remapOf(int keycode) const
{
    Remap remap{keycode};
    for (const Slot& slot : m_slots)
        if (slot.key.keycode == keycode && slot.keysym != 0)
            remap.keysyms[slot.key.shifted] = slot.keysym;
    if (!remap.keysyms[0])
        remap.keysyms[0] = remap.keysyms[1];
    if (!remap.keysyms[1])
        remap.keysyms[1] = remap.keysyms[0];
    return remap;
}

void X11SpareKeycodes::pressed(Key key, Milliseconds now)
{
    for (Slot& slot : m_slots)
        if (slot.key == key) {
            // Matching both the keycode and the level marks only the slot that was actually typed.
            slot.used = true;
            slot.lastPress = now;
        }
}

QList<int> X11SpareKeycodes::mapped() const
{
    QList<int> result;
    for (const Slot& slot : m_slots)
        if (slot.keysym != 0 && !result.contains(slot.key.keycode))
            result.append(slot.key.keycode);
    return result;
}

void X11SpareKeycodes::restored()
{
    // After restore, no slot carries a keysym, so the next place remaps every keysym it needs.
    for (Slot& slot : m_slots)
        slot.keysym = 0;
}

bool X11SpareKeycodes::contains(int keycode) const
{
    for (const Slot& slot : m_slots)
        if (slot.key.keycode == keycode)
            return true;
    return false;
}

} // namespace velnora
