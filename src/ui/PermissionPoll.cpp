/*
 * Keeps a cached copy of three permission answers (microphone granted, keyboard access trusted,
 * microphone denied) and emits changed only when at least one differs from the last read. attach
 * and detach count the views showing the grants: the first attach reads at once and starts the
 * timer, and the last detach stops it. With the panel role, each read also asks the controller to
 * start its shortcut when keyboard access is trusted and the shortcut is not active.
 */
#include "ui/PermissionPoll.h"

#include "common/Clock.h"
#include "core/controller/AppController.h"
#include "desktop/Permissions.h"

namespace velnora {

PermissionPoll::PermissionPoll(Role role, Permissions& permissions, AppController& controller, Clock& clock,
                               QObject* parent)
    : QObject(parent)
    , m_role(role)
    , m_permissions(permissions)
    , m_controller(controller)
    , m_timer(clock.createTimer())
{
    refresh();
}

PermissionPoll::~PermissionPoll() = default;

void PermissionPoll::attach()
{
    // m_views is incremented after the test, so only the step from 0 to 1 goes on to start the
    // timer; any further view only adds to the count.
    if (m_views++ > 0)
        return;
    refresh();
    // The interval comes from the role: 2000 ms for the panel and 1500 ms for the pane.
    m_timer->start(m_role == Role::panel ? panelInterval : paneInterval, [this] { refresh(); }, true);
}

void PermissionPoll::detach()
{
    // A detach with no matching attach leaves the count at zero rather than taking it negative;
    // only the step from 1 to 0 stops the timer.
    if (m_views == 0 || --m_views > 0)
        return;
    m_timer->stop();
}

void PermissionPoll::refresh()
{
    const bool microphone = m_permissions.microphoneGranted();
    const bool accessibility = m_permissions.accessibilityTrusted();
    const bool denied = m_permissions.microphoneDenied();
    // The fields start false, so the constructor's first read emits changed only if some answer
    // already reads true.
    if (microphone != m_microphone || accessibility != m_accessibility || denied != m_denied) {
        m_microphone = microphone;
        m_accessibility = accessibility;
        m_denied = denied;
        Q_EMIT changed();
    }
    // Only the panel turns the shortcut on by itself, once keyboard access is there.
    if (m_role == Role::panel && accessibility && !m_controller.hotkeyActive())
        m_controller.startHotkeyIfPossible();
}

void PermissionPoll::requestMicrophone()
{
    m_permissions.requestMicrophone();
    // Reads again straight after the request, so an answer that is already in place shows without
    // waiting for the next tick.
    refresh();
}

void PermissionPoll::promptAccessibility() { m_permissions.promptAccessibility(); }

void PermissionPoll::openMicrophoneSettings() { m_permissions.openPrivacyPane(Permissions::microphoneAnchor); }

QString PermissionPoll::accessibilityAdvice() const { return m_permissions.accessibilityAdvice(); }

} // namespace velnora
