/*
 * Sends desktop questions to the X11 helpers only when Qt runs on its xcb platform; elsewhere the
 * workspace hint is skipped and compositing is reported as always on.
 */
#include "desktop/DisplayServer.h"

#include "desktop/CompositorWatch.h"
#include "desktop/x11/X11CompositorWatch.h"
#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

namespace velnora::DisplayServer {
namespace {

// Used where no X11 compositing selection can be followed, including when the X11 watch fails to
// open.
class AlwaysComposited final : public CompositorWatch {
public:
    bool isActive() const override { return true; }
};

} // namespace

bool hasXDisplay() { return X11Display::open() != nullptr; }

std::optional<QString> keyboardProblem() { return X11Display::problem(); }

void showOnEveryWorkspace(QWindow& window)
{
    if (QGuiApplication::platformName() == u"xcb")
        X11WindowHints::showOnEveryWorkspace(window.winId());
}

std::unique_ptr<CompositorWatch> watchCompositor()
{
    if (QGuiApplication::platformName() == u"xcb") {
        if (auto x11 = X11CompositorWatch::open())
            return x11;
    }
    return std::make_unique<AlwaysComposited>();
}

} // namespace velnora::DisplayServer
