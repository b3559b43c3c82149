#pragma once

#include "desktop/BackendChoice.h"
#include "desktop/KeyboardBackend.h"
#include "desktop/TextSink.h"

#include <QString>

#include <memory>

namespace velnora {

class X11TypingTracker;

// The keyboard way in and typing way out the session offers, built once at start-up.
struct DesktopBackends {
    std::shared_ptr<X11TypingTracker> typing;
    std::unique_ptr<KeyboardBackend> keyboard;
    std::unique_ptr<TextSink> sink;
    // What the user can do about the ways that are missing; empty when both work.
    QString advice;

    static DesktopBackends open(const BackendChoice& choice);
};

} // namespace velnora
