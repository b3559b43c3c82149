#pragma once

#include <QList>

struct _XDisplay;

namespace velnora {

// Of `keycodes`, those a keyboard other than XTest's holds down (a real keyboard, or XWayland's
// keyboard of the compositor's seat). The core keymap cannot tell them from keys that synthetic
// events, Velnora's own included, hold down.
QList<int> keysHeldByKeyboards(_XDisplay* display, const QList<int>& keycodes);

} // namespace velnora
