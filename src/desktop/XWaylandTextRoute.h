#pragma once

#include "desktop/TextSink.h"

#include <memory>

namespace velnora {

class FocusedWindow;

// On a Wayland desktop with XWayland, a text for one of XWayland's windows is typed into XWayland
// itself, and every other text through the desktop's way. XWayland delivers its own synthetic keys
// at once and in order; through the desktop's portal, a busy compositor stalled them while an
// XWayland window had the focus, so releases came late and keys repeated. The desktop's permission
// is the one the user is asked for and shown.
class XWaylandTextRoute final : public TextSink {
public:
    // `focus` names an XWayland window while one has the focus, and nothing while a window of the
    // desktop's own has it.
    XWaylandTextRoute(std::unique_ptr<TextSink> desktop, std::unique_ptr<TextSink> xwayland,
                      std::unique_ptr<FocusedWindow> focus);
    ~XWaylandTextRoute() override;

    bool isTrusted() const override;
    void begin() override;
    void end() override;
    void requestAccess() override;
    bool accessRefused() const override;
    bool post(QStringView chunk) override;

private:
    std::unique_ptr<TextSink> m_desktop;
    std::unique_ptr<TextSink> m_xwayland;
    std::unique_ptr<FocusedWindow> m_focus;
    // Chosen as a text begins, so that its chunks all go one way.
    TextSink* m_current;
};

} // namespace velnora
