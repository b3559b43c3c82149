#pragma once

#include "desktop/CompositorWatch.h"

#include <QByteArray>

#include <memory>

class QSocketNotifier;

namespace velnora {

class X11Display;

// The owner of the screen's _NET_WM_CM_Sn selection, which a compositing manager holds while it
// runs, followed through XFixes selection events on a connection of its own.
class X11CompositorWatch final : public CompositorWatch {
    Q_OBJECT

public:
    // Null when the display cannot be reached or lacks XFixes.
    static std::unique_ptr<X11CompositorWatch> open(const QByteArray& name = {});
    ~X11CompositorWatch() override;

    bool isActive() const override { return m_active; }

private:
    X11CompositorWatch(std::unique_ptr<X11Display> display, unsigned long selection, int fixesEventBase);
    void read();
    void readQueuedLater();

    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned long m_selection;
    int m_fixesEventBase;
    bool m_active = false;
};

} // namespace velnora
