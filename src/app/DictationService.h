#pragma once

#include <QTextStream>

namespace velnora {

// Runs dictation until SIGINT or SIGTERM, or until the display it started on goes away: the
// shortcut, typing at the cursor, the session-bus methods and the interface, one instance at a
// time. Returns the exit status.
int runDictationService(QTextStream& err);

} // namespace velnora
