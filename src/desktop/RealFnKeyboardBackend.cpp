/*
 * Joins two keyboard backends. Both are tapped, enabled and told each shortcut. m_fnWatched, set
 * by watch, decides whose events reach the handler, whose tap result is returned and which backend
 * answers the state queries.
 */
#include "desktop/RealFnKeyboardBackend.h"

namespace velnora {

RealFnKeyboardBackend::RealFnKeyboardBackend(std::unique_ptr<KeyboardBackend> desktop,
                                             std::unique_ptr<KeyboardBackend> fnSource)
    : m_desktop(std::move(desktop))
    , m_fnSource(std::move(fnSource))
{
}

bool RealFnKeyboardBackend::createTap(Handler handler)
{
    // Each wrapper reads m_fnWatched when an event arrives, so a later watch switches sources
    // without a new tap. Events from the other backend get Disposition::Pass.
    const auto from = [this, handler](bool fnSource) {
        return [this, handler, fnSource](const Event& event) {
            return fnSource == m_fnWatched ? handler(event) : Disposition::Pass;
        };
    };
    const bool desktop = m_desktop->createTap(from(false));
    const bool fnSource = m_fnSource->createTap(from(true));
    return m_fnWatched ? fnSource : desktop;
}

void RealFnKeyboardBackend::enable()
{
    m_desktop->enable();
    m_fnSource->enable();
}

void RealFnKeyboardBackend::watch(const Shortcut& shortcut)
{
    m_fnWatched = shortcut.isFnKey();
    m_desktop->watch(shortcut);
    m_fnSource->watch(shortcut);
}

} // namespace velnora
