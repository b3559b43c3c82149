#include "desktop/x11/X11SpareKeycodes.h"

namespace velnora {

X11SpareKeycodes::X11SpareKeycodes(QList<int> keycodes, Milliseconds reuseDelay)
    : m_reuseDelay(reuseDelay)
{
    for (int keycode : keycodes)
        m_slots.append(Slot{keycode});
}

X11SpareKeycodes::Assignment X11SpareKeycodes::assign(unsigned long keysym, Milliseconds now)
{
    if (m_slots.isEmpty())
        return {};
    for (const Slot& slot : m_slots)
        if (slot.keysym == keysym)
            return {slot.keycode, false, now};
    // The slot pressed longest ago (never pressed first) is the first free for a new keysym.
    Slot* oldest = &m_slots.first();
    for (Slot& slot : m_slots) {
        if (!slot.used) {
            oldest = &slot;
            break;
        }
        if (slot.lastPress < oldest->lastPress)
            oldest = &slot;
    }
    oldest->keysym = keysym;
    const Milliseconds readyAt = oldest->used ? std::max(now, oldest->lastPress + m_reuseDelay) : now;
    return {oldest->keycode, true, readyAt};
}

void X11SpareKeycodes::pressed(int keycode, Milliseconds now)
{
    for (Slot& slot : m_slots)
        if (slot.keycode == keycode) {
            slot.used = true;
            slot.lastPress = now;
        }
}

QList<int> X11SpareKeycodes::mapped() const
{
    QList<int> result;
    for (const Slot& slot : m_slots)
        if (slot.keysym != 0)
            result.append(slot.keycode);
    return result;
}

void X11SpareKeycodes::restored()
{
    for (Slot& slot : m_slots)
        slot.keysym = 0;
}

bool X11SpareKeycodes::contains(int keycode) const
{
    for (const Slot& slot : m_slots)
        if (slot.keycode == keycode)
            return true;
    return false;
}

} // namespace velnora
