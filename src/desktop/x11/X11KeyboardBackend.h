#pragma once

#include "desktop/KeyboardBackend.h"
#include "desktop/x11/X11ModifierMap.h"

#include <QByteArray>
#include <QObject>

#include <bitset>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace velnora {

class X11Display;
class X11TypingTracker;

// Observes every key of an X11 desktop through XInput 2 raw events on its own connection
// and swallows the shortcut with a passive key grab. Right Ctrl plays the fn key's role.
class X11KeyboardBackend final : public QObject, public KeyboardBackend {
    Q_OBJECT

public:
    // `typing` is shared with the text sink so typed text is not taken for key presses;
    // `displayName` empty means $DISPLAY.
    explicit X11KeyboardBackend(std::shared_ptr<X11TypingTracker> typing = {}, QByteArray displayName = {},
                                QObject* parent = nullptr);
    ~X11KeyboardBackend() override;

    bool isTrusted() const override;
    bool createTap(Handler handler) override;
    bool isEnabled() const override;
    void enable() override;
    void watch(const Shortcut& shortcut) override;
    bool isKeyDown(qint64 keyCode) const override;
    quint64 currentFlags() const override;
    FnRoleKey fnRoleKey() const override { return FnRoleKeys::rightCtrl; }

    // An X resource owned by the backend's connection (what XKillClient needs).
    unsigned long connectionResource() const { return m_window; }

private:
    bool connect();
    void disconnect();
    bool grab();
    void ungrab();
    void reportGrabFailure(const QString& reason);
    void readEvents();
    // `maybeSynthetic`: the event may come from XTest, so it may be the sink's own typing.
    void handleKey(int keycode, bool press, bool maybeSynthetic);
    void deliver(const Event& event);
    void refreshModifiers();
    void findSyntheticDevices();
    quint64 flagsOf(const std::bitset<256>& keys) const;
    std::bitset<256> queryKeymap() const;

    std::shared_ptr<X11TypingTracker> m_typing;
    QByteArray m_displayName;
    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_aboutToBlock;
    Handler m_handler;
    Shortcut m_shortcut;
    X11ModifierMap m_modifiers;
    std::bitset<256> m_down;
    QList<int> m_syntheticDevices;
    unsigned long m_window = 0;
    int m_grabbedKeycode = 0;
    QString m_grabFailure;
    bool m_grabbed = false;
    bool m_reading = false;
    struct RawKey {
        int keycode = 0;
        bool press = false;
        unsigned long time = 0;
        friend bool operator==(const RawKey&, const RawKey&) = default;
    };
    RawKey m_lastRaw;
};

} // namespace velnora
