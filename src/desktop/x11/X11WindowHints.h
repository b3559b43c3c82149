#pragma once

namespace velnora::X11WindowHints {

// Asks the window manager to show a window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF),
// whether it is mapped yet or not. Nothing happens without an X display.
void showOnEveryWorkspace(unsigned long window);

} // namespace velnora::X11WindowHints
