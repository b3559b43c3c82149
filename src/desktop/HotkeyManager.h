#pragma once

#include "common/Clock.h"
#include "desktop/KeyboardBackend.h"
#include "desktop/Shortcut.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velnora {

// Watches every key of the desktop and turns the dictation shortcut into press,
// release, cancel and toggle calls, with the hold delay and recovery from lost key-ups.
class HotkeyManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static constexpr std::chrono::milliseconds holdDelay{500};
    static constexpr std::chrono::milliseconds healthInterval{1000};
    static constexpr std::chrono::milliseconds lostKeyUpThreshold{1500};

    HotkeyManager(KeyboardBackend& backend, Clock& clock, QObject* parent = nullptr);

    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onCancel;
    std::function<void()> onToggle;
    // In hold mode: the shortcut went down (a take may follow once the hold delay has passed),
    // and it was let go or cancelled before that.
    std::function<void()> onHoldStart;
    std::function<void()> onHoldAbandoned;

    bool isRunning() const { return m_isRunning; }
    const Shortcut& shortcut() const { return m_shortcut; }
    void setShortcut(const Shortcut& shortcut);
    ActivationMode mode() const { return m_mode; }
    void setMode(ActivationMode mode);

    void start();
    void reset();

Q_SIGNALS:
    void isRunningChanged();

private:
    KeyboardBackend::Disposition handle(const KeyboardBackend::Event& event);
    KeyboardBackend::Disposition handleHeldAlone(const KeyboardBackend::Event& event);
    KeyboardBackend::Disposition handleKey(const KeyboardBackend::Event& event);
    void beginPress();
    void endPress();
    void cancelHold();
    void checkHealth();
    bool isTriggerDown() const;
    void setRunning(bool running);
    static void call(const std::function<void()>& callback);

    KeyboardBackend& m_backend;
    Clock& m_clock;
    bool m_isRunning = false;
    bool m_hasTap = false;
    Shortcut m_shortcut;
    ActivationMode m_mode = ActivationMode::hold;
    bool m_held = false;
    bool m_cancelled = false;
    bool m_recordingStarted = false;
    std::unique_ptr<Timer> m_startTimer;
    std::unique_ptr<Timer> m_healthTimer;
    std::optional<std::chrono::milliseconds> m_heldSince;
};

} // namespace velnora
