#pragma once

#include "desktop/KeyboardBackend.h"

#include <memory>

namespace velnora {

// The desktop's own backend for every shortcut but the fn key, which comes from a backend that
// sees the real Fn key (the kernel's keyboards), where X11 never does. Events pass on only from
// the backend that serves the shortcut being watched; the other one's are dropped, so no key is
// seen twice.
class RealFnKeyboardBackend final : public KeyboardBackend {
public:
    RealFnKeyboardBackend(std::unique_ptr<KeyboardBackend> desktop, std::unique_ptr<KeyboardBackend> fnSource);

    bool isTrusted() const override { return m_desktop->isTrusted(); }
    bool createTap(Handler handler) override;
    bool isEnabled() const override { return active().isEnabled(); }
    void enable() override;
    void watch(const Shortcut& shortcut) override;
    FnRoleKey fnRoleKey() const override { return m_fnSource->fnRoleKey(); }
    bool isKeyDown(qint64 keyCode) const override { return active().isKeyDown(keyCode); }
    quint64 currentFlags() const override { return active().currentFlags(); }

private:
    KeyboardBackend& active() const { return m_fnWatched ? *m_fnSource : *m_desktop; }

    std::unique_ptr<KeyboardBackend> m_desktop;
    std::unique_ptr<KeyboardBackend> m_fnSource;
    bool m_fnWatched = true;
};

} // namespace velnora
