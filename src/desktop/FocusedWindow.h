#pragma once

#include <QString>

namespace velnora {

// The window that has the keyboard focus, as far as Velnora can see it.
class FocusedWindow {
public:
    virtual ~FocusedWindow() = default;
    // The focused window's class (X11's WM_CLASS), empty when it cannot be told.
    virtual QString windowClass() const = 0;
};

} // namespace velnora
