#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWindow;

namespace velnora {
class CompositorWatch;
}

// What the rest of Velnora asks of the display server, without naming how it is reached.
namespace velnora::DisplayServer {

// Whether an X display answers: the session's own, or XWayland's beside a Wayland compositor.
bool hasXDisplay();
// Why the X display cannot give the shortcut and take typing, naming the display tried; none
// when it can.
std::optional<QString> keyboardProblem();
// Asks the window manager to show `window` on every workspace, where Qt draws it through X11.
void showOnEveryWorkspace(QWindow& window);
// Follows whether a compositor lets windows be see-through: on X11 the compositing manager's
// selection; a Wayland compositor (and Qt's offscreen platform) always does.
std::unique_ptr<CompositorWatch> watchCompositor();

} // namespace velnora::DisplayServer
