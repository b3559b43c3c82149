#pragma once

#include <QTextStream>

namespace velnora {

// Runs dictation until SIGINT or SIGTERM, or until the X display it started on goes away:
// the shortcut on the X display, typing at the cursor, the session-bus methods, one instance
// at a time. Returns the exit status.
int runDictationService(QTextStream& err);

} // namespace velnora
