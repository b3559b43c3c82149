#pragma once

#include <QList>

#include <chrono>

namespace velnora {

// What the text sink and the keyboard backend tell each other, so typed text is never
// taken for the user's keys and never presses the grabbed shortcut.
// Both live on the main thread; share one instance between them.
class X11TypingTracker {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // An announced key event that has not been seen after this long is forgotten.
    static constexpr std::chrono::milliseconds expiry{2000};

    // The sink is about to send a synthetic press or release of this keycode.
    void willSend(int keycode, bool press, TimePoint now = std::chrono::steady_clock::now());
    // True (and forgets it) when the observed synthetic event is one the sink announced.
    bool takeOwn(int keycode, bool press, TimePoint now = std::chrono::steady_clock::now());

    // The keycode the backend holds a grab on (0: none); the sink types around it.
    void setGrabbedKeycode(int keycode) { m_grabbedKeycode = keycode; }
    int grabbedKeycode() const { return m_grabbedKeycode; }

private:
    struct Pending {
        int keycode;
        bool press;
        TimePoint at;
    };
    void forgetOld(TimePoint now);

    QList<Pending> m_pending;
    int m_grabbedKeycode = 0;
};

} // namespace velnora
