#include "desktop/DisplayServer.h"

#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

namespace velnora::DisplayServer {

bool hasXDisplay() { return X11Display::open() != nullptr; }

std::optional<QString> keyboardProblem() { return X11Display::problem(); }

void showOnEveryWorkspace(QWindow& window)
{
    if (QGuiApplication::platformName() == u"xcb")
        X11WindowHints::showOnEveryWorkspace(window.winId());
}

} // namespace velnora::DisplayServer
