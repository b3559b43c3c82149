#pragma once

#include "desktop/FocusedWindow.h"

#include <QByteArray>

#include <memory>

namespace velnora {

class X11Display;

// The active window the window manager names on the root window (_NET_ACTIVE_WINDOW). Under
// GNOME and KDE on Wayland this sees XWayland's windows only; a Wayland-native window reads as
// unknown.
class X11FocusedWindow final : public FocusedWindow {
public:
    explicit X11FocusedWindow(QByteArray displayName = {});
    ~X11FocusedWindow() override;

    QString windowClass() const override;
    quint64 window() const override;
    // By the window's _NET_WM_PID.
    bool isOwn() const override;
    void activate(quint64 window) override;

private:
    std::unique_ptr<X11Display> m_display;
};

} // namespace velnora
