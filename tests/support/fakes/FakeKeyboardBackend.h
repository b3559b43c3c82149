/*
 * Simulates a keyboard for monitor tests: public fields fix what the monitor sees (trust, whether
 * a tap can be made, held keys, live modifier flags), and keyDown, keyUp and flagsChanged update
 * that state before handing an event to the handler stored by createTap. Events the handler does
 * not swallow are appended to passed, so a test can check both the swallow result and what leaked
 * through. bindTrigger changes the desktop trigger and calls onDesktopTriggerChanged when it is
 * set.
 */
#pragma once

#include "desktop/KeyboardBackend.h"

#include <QList>
#include <QSet>

namespace velnora::test {

// A keyboard the test presses keys on; it records what the monitor let through.
class FakeKeyboardBackend final : public KeyboardBackend {
public:
    bool trusted = true;
    bool tapCanBeCreated = true;
    bool enabled = false;
    int enableCalls = 0;
    QList<Shortcut> watched;
    QSet<qint64> keysDown;
    quint64 liveFlags = 0;
    QList<Event> passed;

    bool isTrusted() const override { return trusted; }
    bool createTap(Handler handler) override
    {
        if (!tapCanBeCreated)
            return false;
        // A later successful createTap replaces the earlier handler.
        m_handler = std::move(handler);
        return true;
    }
    bool isEnabled() const override { return enabled; }
    void enable() override
    {
        ++enableCalls;
        enabled = true;
    }
    void watch(const Shortcut& shortcut) override { watched.append(shortcut); }
    bool isKeyDown(qint64 keyCode) const override { return keysDown.contains(keyCode); }
    quint64 currentFlags() const override { return liveFlags; }
    FnRoleKey fnRoleKey() const override { return FnRoleKeys::fn; }
    std::optional<QString> desktopTrigger() const override { return m_desktopTrigger; }

    // The desktop binds the shortcut to `trigger` (none: it no longer binds it).
    void bindTrigger(const std::optional<QString>& trigger)
    {
        m_desktopTrigger = trigger;
        if (onDesktopTriggerChanged)
            onDesktopTriggerChanged();
    }

    // Delivers an event as the desktop would; returns whether it was swallowed.
    bool send(const Event& event)
    {
        // Until a tap exists every event reports not swallowed and is not recorded in passed.
        if (!m_handler)
            return false;
        const bool swallowed = m_handler(event) == Disposition::Swallow;
        if (!swallowed)
            passed.append(event);
        return swallowed;
    }
    bool keyDown(qint64 keyCode, quint64 flags = 0, bool isRepeat = false)
    {
        // Repeats leave keysDown alone, so a repeat sent after keyUp does not mark the key held
        // again.
        if (!isRepeat)
            keysDown.insert(keyCode);
        return send({EventType::KeyDown, keyCode, flags, isRepeat});
    }
    bool keyUp(qint64 keyCode, quint64 flags = 0)
    {
        keysDown.remove(keyCode);
        return send({EventType::KeyUp, keyCode, flags, false});
    }
    bool flagsChanged(qint64 keyCode, quint64 flags, bool isDown = false)
    {
        // liveFlags changes before delivery, so a handler calling currentFlags() already sees the
        // new flags.
        liveFlags = flags;
        return send({EventType::FlagsChanged, keyCode, flags, false, isDown});
    }
    void fnDown() { flagsChanged(Shortcut::fnKeyCode, ModifierBits::fn); }
    void fnUp() { flagsChanged(Shortcut::fnKeyCode, 0); }

private:
    Handler m_handler;
    std::optional<QString> m_desktopTrigger;
};

} // namespace velnora::test
