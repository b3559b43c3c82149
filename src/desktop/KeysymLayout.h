#pragma once

#include <QtGlobal>

namespace velnora {

// The session's current keyboard layout, asked whether a key of it yields a keysym with no
// modifier or with Shift alone: only such keysyms can be typed by name through the desktop.
class KeysymLayout {
public:
    virtual ~KeysymLayout() = default;
    virtual bool produces(quint32 keysym) const = 0;
};

} // namespace velnora
