#pragma once

#include "desktop/MicrophonePermission.h"

#include <QString>

#include <functional>

namespace velnora {

// Opens the desktop's settings locations.
class SettingsOpener {
public:
    virtual ~SettingsOpener() = default;
    virtual void openPrivacyPane(const QString& anchor) = 0;
    virtual void openLoginItems() = 0;
};

// Queries and requests around the microphone and accessibility grants; every query reads the
// live state, so a grant given while the application runs is seen at once.
class Permissions {
public:
    static inline const QString accessibilityAnchor = QStringLiteral("Privacy_Accessibility");
    static inline const QString microphoneAnchor = QStringLiteral("Privacy_Microphone");

    // `accessibilityTrusted`: whether keys can be observed and typed (on X11, the keyboard
    // backend's and text sink's isTrusted).
    Permissions(MicrophonePermission& microphone, std::function<bool()> accessibilityTrusted, SettingsOpener& opener);

    bool microphoneGranted() const;
    bool microphoneDenied() const;
    bool accessibilityTrusted() const;
    bool allGranted() const;
    void requestMicrophone();
    // Nothing can be granted on X11: this opens the desktop's help or settings for it.
    void promptAccessibility();
    void openPrivacyPane(const QString& anchor);
    // What the user can do where this desktop gives Velnora no way to read or type keys; empty where
    // there is nothing to do but grant.
    const QString& accessibilityAdvice() const { return m_accessibilityAdvice; }
    void setAccessibilityAdvice(const QString& advice) { m_accessibilityAdvice = advice; }

private:
    MicrophonePermission& m_microphone;
    std::function<bool()> m_accessibilityTrusted;
    SettingsOpener& m_opener;
    QString m_accessibilityAdvice;
};

} // namespace velnora
