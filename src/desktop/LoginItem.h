#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora {

class SettingsOpener;

// Start at login through XDG Autostart: $XDG_CONFIG_HOME/autostart/velnora.desktop.
class LoginItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    enum class State { enabled, disabled, requiresApproval, unavailable };
    Q_ENUM(State)

    struct Environment {
        QString autostartDirectory;
        QString executable; // the binary the entry must start; empty when there is no stable one
        QStringList desktops; // $XDG_CURRENT_DESKTOP, split on ':'
        // This process: $XDG_CONFIG_HOME/autostart, the binary from stableExecutable and the
        // current desktops.
        static Environment current();
        // The AppImage being run; else the installed binary when there is one; else the running
        // binary. Empty when that lives in the temporary folder.
        static QString stableExecutable(const QString& appImage, const QString& installed, const QString& running);
    };

    static inline const QString fileName = QStringLiteral("velnora.desktop");

    // Reads the real state at once. `opener` serves openLoginItemsSettings and may be null.
    explicit LoginItem(Environment environment, SettingsOpener* opener = nullptr, QObject* parent = nullptr);

    State state() const { return m_state; }
    bool isEnabled() const { return m_state == State::enabled; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString filePath() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void openLoginItemsSettings();

    // The state an environment's autostart folder gives, without side effects.
    static State stateOf(const Environment& environment);
    // What the settings pane shows for a state, and the action it offers.
    static std::optional<QString> message(State state);
    static std::optional<QString> actionTitle(State state);

Q_SIGNALS:
    void stateChanged();
    void lastErrorChanged();

private:
    void setLastError(std::optional<QString> error);

    Environment m_environment;
    SettingsOpener* m_opener;
    State m_state = State::disabled;
    std::optional<QString> m_lastError;
};

} // namespace velnora
