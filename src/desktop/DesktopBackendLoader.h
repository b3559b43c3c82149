#pragma once

#include "desktop/DesktopBackends.h"

#include <QProcessEnvironment>

namespace velnora {

// The one place the desktop's backends are chosen: probes the session (its facts read from
// `environment`), chooses the ways it offers and builds them, with the Null backends and their
// advice for the ways it lacks.
DesktopBackends loadDesktopBackends(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace velnora
