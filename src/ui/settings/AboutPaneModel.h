#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace velnora {

class AppController;
class Clock;
class Permissions;
class ProviderSettings;
class Timer;

// What the About pane copies for a bug report, and the short "Copied" acknowledgement.
class AboutPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the interface")
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

public:
    static constexpr std::chrono::milliseconds copiedTime{2000};

    AboutPaneModel(AppController& controller, ProviderSettings& providers, Permissions& permissions, Clock& clock,
                QObject* parent = nullptr);
    ~AboutPaneModel() override;

    // Eight lines, no line feed at the end.
    QString text() const;

    bool copied() const { return m_copied; }
    // Replaces the clipboard with the text.
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void copiedChanged();

private:
    void setCopied(bool copied);

    AppController& m_controller;
    ProviderSettings& m_providers;
    Permissions& m_permissions;
    std::unique_ptr<Timer> m_timer;
    bool m_copied = false;
};

} // namespace velnora
