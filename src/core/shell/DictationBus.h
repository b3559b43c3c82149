#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace velnora {

class AppController;

// The session-bus way into dictation, for desktops where the shortcut cannot be
// grabbed: desktop shortcuts and `velnora toggle` call these methods.
class DictationBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kestu.velnora.Dictation")

public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;

    explicit DictationBus(AppController& controller, QObject* parent = nullptr);

    // Claims the service name and exports the methods; false when another instance holds it
    // or there is no session bus, with the reason in `error`.
    bool publish(QString* error);
    // Why the session gives Velnora no shortcut and what the user can do (a Wayland desktop's
    // advice): the status names it instead of X11's reason.
    void setShortcutAdvice(const QString& advice) { m_shortcutAdvice = advice; }

public Q_SLOTS:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Begin();
    Q_SCRIPTABLE void Finish();
    Q_SCRIPTABLE void Cancel();
    Q_SCRIPTABLE QString Status();
    // What `velnora status` prints: one "name: value" line each.
    Q_SCRIPTABLE QString Describe();
    // The last transcript typed (kept in memory only), and typing it again at the cursor.
    Q_SCRIPTABLE QString LastTranscript();
    Q_SCRIPTABLE QString TypeLastTranscript();
    // A preference read or changed through the object that owns it, so it takes effect at
    // once; Set answers with why a value is refused, empty when it was applied.
    Q_SCRIPTABLE QString GetPreference(const QString& key);
    Q_SCRIPTABLE QString SetPreference(const QString& key, const QString& value);
    // The windows, for `velnora settings`, `velnora panel` and a second start.
    Q_SCRIPTABLE void ShowSettings() { Q_EMIT settingsRequested(); }
    Q_SCRIPTABLE void ShowPanel() { Q_EMIT panelRequested(); }
    Q_SCRIPTABLE void Reopen() { Q_EMIT reopenRequested(); }

Q_SIGNALS:
    void settingsRequested();
    void panelRequested();
    void reopenRequested();

private:
    QObject* owner(const struct ConfigKey& key);
    AppController& m_controller;
    QString m_shortcutAdvice;
};

// Calls one method of a running instance; the reason when that is impossible.
std::optional<QString> callDictationBus(const QString& method, QString* reply = nullptr, const QVariantList& arguments = {});
// Whether an instance holds the service name on the session bus.
bool isDictationServiceRunning();

} // namespace velnora
