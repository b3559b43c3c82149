/*
 * Answers the microphone and accessibility queries by asking the MicrophonePermission and the
 * trust callback again on each call. Requests, and the opening of settings panes, are passed on to
 * the MicrophonePermission and to the SettingsOpener, which are held by reference and must outlive
 * this object.
 */
#include "desktop/Permissions.h"

namespace velnora {

Permissions::Permissions(MicrophonePermission& microphone, std::function<bool()> accessibilityTrusted,
                         SettingsOpener& opener)
    : m_microphone(microphone)
    , m_accessibilityTrusted(std::move(accessibilityTrusted))
    , m_opener(opener)
{
}

bool Permissions::microphoneGranted() const { return m_microphone.status() == MicrophoneStatus::authorized; }

bool Permissions::microphoneDenied() const
{
    const MicrophoneStatus status = m_microphone.status();
    // Restricted and denied both count as refused. notDetermined counts as neither, so
    // microphoneGranted and microphoneDenied can both be false at once.
    return status == MicrophoneStatus::denied || status == MicrophoneStatus::restricted;
}

// An empty callback reads as untrusted instead of throwing std::bad_function_call.
bool Permissions::accessibilityTrusted() const { return m_accessibilityTrusted && m_accessibilityTrusted(); }

bool Permissions::allGranted() const { return microphoneGranted() && accessibilityTrusted(); }

void Permissions::requestMicrophone() { m_microphone.request(); }

void Permissions::promptAccessibility()
{
    if (m_keyboardRequest) {
        m_keyboardRequest();
        return;
    }
    // The trust query has no prompt to show here; what is left is pointing the user to help.
    accessibilityTrusted();
    openPrivacyPane(accessibilityAnchor);
}

void Permissions::openPrivacyPane(const QString& anchor) { m_opener.openPrivacyPane(anchor); }

} // namespace velnora
