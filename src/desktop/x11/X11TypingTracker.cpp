/*
 * Matches key events the sink announces with those the backend later sees, each announcement used
 * by one match.
 */
#include "desktop/x11/X11TypingTracker.h"

namespace velnora {

void X11TypingTracker::willSend(int keycode, bool press, TimePoint now)
{
    forgetOld(now);
    m_pending.append({keycode, press, now});
}

bool X11TypingTracker::takeOwn(int keycode, bool press, TimePoint now)
{
    forgetOld(now);
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].keycode == keycode && m_pending[i].press == press) {
            m_pending.removeAt(i);
            return true;
        }
    }
    return false;
}

void X11TypingTracker::forgetOld(TimePoint now)
{
    // Entries are appended as announced, so with rising times the oldest sit first and the loop
    // stops at the first recent one.
    while (!m_pending.isEmpty() && now - m_pending.first().at > expiry)
        m_pending.removeFirst();
}

} // namespace velnora
