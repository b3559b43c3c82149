#pragma once

#include <QString>

#include <optional>

class QWindow;

// What the rest of Velnora asks of the display server, without naming how it is reached.
namespace velnora::DisplayServer {

// Whether an X display answers: the session's own, or XWayland's beside a Wayland compositor.
bool hasXDisplay();
// Why the X display cannot give the shortcut and take typing, naming the display tried; none
// when it can.
std::optional<QString> keyboardProblem();
// Asks the window manager to show `window` on every workspace, where Qt draws it through X11.
void showOnEveryWorkspace(QWindow& window);

} // namespace velnora::DisplayServer
