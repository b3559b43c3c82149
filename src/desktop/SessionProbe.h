#pragma once

#include "desktop/BackendChoice.h"

namespace velnora {

// The facts of the running session: its environment, the compositor's globals, the portals
// on the session bus and whether keyboards may be read.
SessionFacts probeSession(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace velnora
