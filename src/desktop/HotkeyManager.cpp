/*
 * Turns backend keyboard events into the shortcut's callbacks. start() installs the tap once;
 * handle() then sends each event either to the held-alone path (fn or a lone modifier, read from
 * flag changes) or to the key path, which swallows the matching key. beginPress, endPress and
 * cancelHold share the held, cancelled and recording flags, and in hold mode a start timer turns a
 * long enough hold into onPress. A repeating health timer re-enables the tap and ends presses
 * whose key-up was lost.
 */
#include "desktop/HotkeyManager.h"

#include <QPointer>

namespace velnora {

using Disposition = KeyboardBackend::Disposition;
using EventType = KeyboardBackend::EventType;

HotkeyManager::HotkeyManager(KeyboardBackend& backend, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_clock(clock)
    , m_startTimer(clock.createTimer())
    , m_healthTimer(clock.createTimer())
{
}

void HotkeyManager::setShortcut(const Shortcut& shortcut)
{
    m_shortcut = shortcut;
    if (m_hasTap)
        m_backend.watch(shortcut);
    reset();
}

void HotkeyManager::setMode(ActivationMode mode)
{
    m_mode = mode;
    reset();
}

void HotkeyManager::start()
{
    if (m_hasTap)
        return;
    if (!m_backend.isTrusted()) {
        setRunning(false);
        return;
    }
    m_backend.watch(m_shortcut);
    // The tap handler can outlive this object, so it holds a QPointer and passes events on once
    // the manager is gone.
    QPointer<HotkeyManager> self(this);
    if (!m_backend.createTap([self](const KeyboardBackend::Event& event) {
            return self ? self->handle(event) : Disposition::Pass;
        })) {
        setRunning(false);
        return;
    }
    m_hasTap = true;
    m_backend.enable();
    setRunning(true);
    m_healthTimer->start(healthInterval, [this] { checkHealth(); }, true);
}

void HotkeyManager::reset()
{
    m_startTimer->stop();
    // Read before the flags are cleared: a begun take is reported as cancelled, a hold still
    // inside the delay as abandoned.
    const bool wasRecording = m_held && m_recordingStarted;
    const bool wasWaiting = m_held && !m_recordingStarted && !m_cancelled && m_mode == ActivationMode::hold;
    m_held = false;
    m_cancelled = false;
    m_recordingStarted = false;
    m_heldSince.reset();
    if (wasRecording)
        call(onCancel);
    if (wasWaiting)
        call(onHoldAbandoned);
}

Disposition HotkeyManager::handle(const KeyboardBackend::Event& event)
{
    if (event.type == EventType::SourceDisabled) {
        // Re-enables the tap; a press whose key was let go while events were off is ended here.
        m_backend.enable();
        if (m_held && !isTriggerDown())
            endPress();
        return Disposition::Pass;
    }
    return m_shortcut.isHeldAlone() ? handleHeldAlone(event) : handleKey(event);
}

// The fn key and a modifier key held alone report themselves through modifier changes; their
// events always pass on, and any other key pressed meanwhile cancels the take.
Disposition HotkeyManager::handleHeldAlone(const KeyboardBackend::Event& event)
{
    switch (event.type) {
    case EventType::KeyDown:
        if (m_held && !m_cancelled)
            cancelHold();
        break;
    case EventType::FlagsChanged:
        if (event.keyCode != m_shortcut.keyCode)
            break;
        // For fn the fn flag tells up or down; another modifier uses isDown, since its flag may
        // stay set by the twin key. A second down closes the old press first.
        if (m_shortcut.isFnKey() ? bool(event.flags & ModifierBits::fn) : event.isDown) {
            if (m_held)
                endPress();
            beginPress();
        } else if (m_held) {
            endPress();
        }
        break;
    default:
        break;
    }
    return Disposition::Pass;
}

Disposition HotkeyManager::handleKey(const KeyboardBackend::Event& event)
{
    switch (event.type) {
    case EventType::KeyDown:
        if (event.keyCode != m_shortcut.keyCode || Shortcut::normalized(event.flags) != m_shortcut.modifiers)
            return Disposition::Pass;
        // Repeats of the matching key are still swallowed but do not restart the press.
        if (!event.isRepeat)
            beginPress();
        return Disposition::Swallow;
    case EventType::KeyUp:
        if (!m_held || event.keyCode != m_shortcut.keyCode)
            return Disposition::Pass;
        endPress();
        return Disposition::Swallow;
    case EventType::FlagsChanged:
        // Letting go of one of the shortcut's modifiers while it is held cancels the take.
        if (m_held && m_shortcut.modifiers != 0 && (event.flags & m_shortcut.modifiers) != m_shortcut.modifiers)
            cancelHold();
        return Disposition::Pass;
    default:
        return Disposition::Pass;
    }
}

void HotkeyManager::beginPress()
{
    m_held = true;
    m_heldSince = m_clock.elapsed();
    m_cancelled = false;
    m_recordingStarted = false;
    // Toggle mode acts on the press alone: no hold timer, and endPress and cancelHold return
    // early.
    if (m_mode == ActivationMode::toggle) {
        call(onToggle);
        return;
    }
    // onPress fires only if the key is still held and uncancelled when holdDelay (500 ms) has
    // passed.
    m_startTimer->start(holdDelay, [this] {
        if (!m_held || m_cancelled)
            return;
        m_recordingStarted = true;
        call(onPress);
    });
    call(onHoldStart);
}

void HotkeyManager::endPress()
{
    m_held = false;
    m_heldSince.reset();
    m_startTimer->stop();
    if (m_mode == ActivationMode::toggle)
        return;
    // Released after the delay ends the take; released before it abandons the hold; a cancelled
    // press was already reported.
    if (m_recordingStarted && !m_cancelled) {
        m_recordingStarted = false;
        call(onRelease);
    } else if (!m_recordingStarted && !m_cancelled) {
        call(onHoldAbandoned);
    }
}

void HotkeyManager::cancelHold()
{
    m_cancelled = true;
    m_startTimer->stop();
    if (m_mode == ActivationMode::toggle)
        return;
    if (!m_recordingStarted) {
        call(onHoldAbandoned);
        return;
    }
    m_recordingStarted = false;
    call(onCancel);
}

void HotkeyManager::checkHealth()
{
    if (!m_hasTap)
        return;
    if (!m_backend.isEnabled()) {
        m_backend.enable();
        setRunning(m_backend.isEnabled());
    }
    // Example: held since 1000 ms, at 2600 ms the gap of 1600 exceeds 1500, so if the key no
    // longer reads as down the press ends.
    if (m_held && m_heldSince && m_clock.elapsed() - *m_heldSince > lostKeyUpThreshold && !isTriggerDown())
        endPress();
}

bool HotkeyManager::isTriggerDown() const
{
    if (m_backend.isKeyDown(m_shortcut.keyCode))
        return true;
    // The fn key may show only as a flag, not as a key state.
    return m_shortcut.isFnKey() && (m_backend.currentFlags() & ModifierBits::fn);
}

void HotkeyManager::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}

// Callbacks may reassign the shortcut or mode, so they are copied before the call.
void HotkeyManager::call(const std::function<void()>& callback)
{
    if (auto copy = callback)
        copy();
}

} // namespace velnora
