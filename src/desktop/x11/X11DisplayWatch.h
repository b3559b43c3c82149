#pragma once

#include "desktop/DisplayWatch.h"

#include <QByteArray>

#include <memory>

class QSocketNotifier;

namespace velnora {

class X11Display;

// A connection of its own to the X server, kept only to learn when the server goes away: a
// hung-up socket stays readable for ever, so the watch stops listening at once and says so.
class X11DisplayWatch final : public DisplayWatch {
    Q_OBJECT
public:
    // Null when the display cannot be reached.
    static std::unique_ptr<X11DisplayWatch> open(const QByteArray& name = {});
    ~X11DisplayWatch() override;

private:
    explicit X11DisplayWatch(std::unique_ptr<X11Display> display);
    void read();

    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace velnora
