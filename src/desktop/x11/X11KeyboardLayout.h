#pragma once

#include "desktop/KeysymLayout.h"
#include "desktop/Shortcut.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QSocketNotifier;
struct xkb_context;
struct xkb_keymap;

namespace velnora {

class X11Display;

// What a key types with no modifiers on the X server's current keymap and layout group, and
// which keysyms the layout reaches, read with libxkbcommon; reloaded after the server reports a
// keymap or group change. Under GNOME and KDE on Wayland, XWayland's keymap is the session's.
class X11KeyboardLayout final : public QObject, public KeyboardLayout, public KeysymLayout {
    Q_OBJECT

public:
    explicit X11KeyboardLayout(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11KeyboardLayout() override;

    std::optional<QString> character(qint64 keyCode) const override;
    bool produces(quint32 keysym) const override;

private:
    void readEvents() const;
    bool load() const;
    bool current() const;

    QByteArray m_displayName;
    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    xkb_context* m_context = nullptr;
    mutable xkb_keymap* m_keymap = nullptr;
    mutable unsigned m_group = 0;
    mutable bool m_stale = true;
    int m_device = -1;
};

} // namespace velnora
