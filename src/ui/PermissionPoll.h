#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace velnora {

class AppController;
class Clock;
class Permissions;
class Timer;

// Re-reads the two grants on a timer while a view that shows them is on screen. The panel's
// poll also starts the shortcut monitor as soon as keyboard access is there.
class PermissionPoll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the interface")
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY changed)
    Q_PROPERTY(bool accessibilityTrusted READ accessibilityTrusted NOTIFY changed)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY changed)
    Q_PROPERTY(bool microphoneDenied READ microphoneDenied NOTIFY changed)
    Q_PROPERTY(QString accessibilityAdvice READ accessibilityAdvice CONSTANT)

public:
    enum class Role { panel, pane };

    PermissionPoll(Role role, Permissions& permissions, AppController& controller, Clock& clock,
                   QObject* parent = nullptr);
    ~PermissionPoll() override;

    static constexpr std::chrono::milliseconds panelInterval{2000};
    static constexpr std::chrono::milliseconds paneInterval{1500};

    bool microphoneGranted() const { return m_microphone; }
    bool accessibilityTrusted() const { return m_accessibility; }
    bool allGranted() const { return m_microphone && m_accessibility; }
    bool microphoneDenied() const { return m_denied; }
    QString accessibilityAdvice() const;

    // A view that shows the grants came (attach) or went (detach); the timer runs while any is there.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    Q_INVOKABLE void refresh();

    Q_INVOKABLE void requestMicrophone();
    Q_INVOKABLE void promptAccessibility();
    Q_INVOKABLE void openMicrophoneSettings();

Q_SIGNALS:
    void changed();

private:
    Role m_role;
    Permissions& m_permissions;
    AppController& m_controller;
    std::unique_ptr<Timer> m_timer;
    int m_views = 0;
    bool m_microphone = false;
    bool m_accessibility = false;
    bool m_denied = false;
};

} // namespace velnora
