#pragma once

#include <QString>
#include <QtGlobal>

namespace velnora {

// The window that has the keyboard focus, as far as Velnora can see it.
class FocusedWindow {
public:
    virtual ~FocusedWindow() = default;
    // The focused window's class (X11's WM_CLASS), empty when it cannot be told.
    virtual QString windowClass() const = 0;
    // The focused window, 0 when it cannot be told.
    virtual quint64 window() const = 0;
    // Whether the focused window is one of Velnora's own.
    virtual bool isOwn() const { return false; }
    // Asks the window manager to give the focus to `window`; it may decline.
    virtual void activate(quint64 window) = 0;
};

} // namespace velnora
