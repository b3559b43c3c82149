#include "desktop/XWaylandTextRoute.h"

#include "desktop/FocusedWindow.h"

namespace velnora {

XWaylandTextRoute::XWaylandTextRoute(std::unique_ptr<TextSink> desktop, std::unique_ptr<TextSink> xwayland,
                                     std::unique_ptr<FocusedWindow> focus)
    : m_desktop(std::move(desktop))
    , m_xwayland(std::move(xwayland))
    , m_focus(std::move(focus))
    , m_current(m_desktop.get())
{
}

XWaylandTextRoute::~XWaylandTextRoute() = default;

bool XWaylandTextRoute::isTrusted() const { return m_desktop->isTrusted(); }

void XWaylandTextRoute::begin()
{
    // Velnora's own window (the panel, hiding before the text) gives the focus back through the
    // desktop, which may hand it to a Wayland window.
    const bool xwaylandWindow = m_focus->window() != 0 && !m_focus->isOwn();
    m_current = xwaylandWindow && m_xwayland->isTrusted() ? m_xwayland.get() : m_desktop.get();
    m_current->begin();
}

void XWaylandTextRoute::end()
{
    m_current->end();
    m_current = m_desktop.get();
}

void XWaylandTextRoute::requestAccess() { m_desktop->requestAccess(); }

bool XWaylandTextRoute::accessRefused() const { return m_current->accessRefused(); }

bool XWaylandTextRoute::post(QStringView chunk) { return m_current->post(chunk); }

} // namespace velnora
