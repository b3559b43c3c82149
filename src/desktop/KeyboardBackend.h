#pragma once

#include "desktop/Shortcut.h"

#include <QString>

#include <functional>
#include <optional>

namespace velnora {

// A desktop-wide source of keyboard events that can swallow the shortcut's own events.
// Key codes and modifier flags arrive in their stored form.
class KeyboardBackend {
public:
    enum class EventType { KeyDown, KeyUp, FlagsChanged, SourceDisabled };
    struct Event {
        EventType type;
        qint64 keyCode = 0;
        quint64 flags = 0;
        bool isRepeat = false;
        // For a modifier key's FlagsChanged: whether that key went down, where its flag alone
        // cannot tell (the other hand's twin may still hold it).
        bool isDown = false;
    };
    enum class Disposition { Pass, Swallow };
    using Handler = std::function<Disposition(const Event&)>;

    virtual ~KeyboardBackend() = default;

    // Whether the process may observe and inject keyboard events at all.
    virtual bool isTrusted() const = 0;
    // Starts delivering events to the handler on the main thread; false when that is impossible.
    virtual bool createTap(Handler handler) = 0;
    virtual bool isEnabled() const = 0;
    virtual void enable() = 0;
    // The key whose events must be swallowed; a backend that grabs keys re-grabs here.
    virtual void watch(const Shortcut& shortcut) = 0;

    // Asks the desktop for access once more where the user can be asked again (a portal whose
    // dialog was refused); the next tap or enable() then asks. Nothing elsewhere.
    virtual void requestAccess() {}

    // The trigger the desktop bound for the shortcut, as the desktop names it, where the desktop
    // binds the shortcut itself (a portal): empty when it bound the shortcut to no key yet, none
    // where the backend reads the keys itself or nothing is bound.
    virtual std::optional<QString> desktopTrigger() const { return std::nullopt; }
    // Runs on the main thread whenever desktopTrigger() changes.
    std::function<void()> onDesktopTriggerChanged;

    // The key that plays the fn key's role on this backend.
    virtual FnRoleKey fnRoleKey() const = 0;

    // Live state, read straight from the keyboard.
    virtual bool isKeyDown(qint64 keyCode) const = 0;
    virtual quint64 currentFlags() const = 0;
};

} // namespace velnora
