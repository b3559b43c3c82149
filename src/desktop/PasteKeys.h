#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velnora {

// The keys that paste the clipboard in the focused window, as Linux evdev key codes pressed in
// order and released in reverse. Terminals take Ctrl+V as a control character and paste the
// primary selection with Shift+Insert, so they get Ctrl+Shift+V; every other window Ctrl+V.
QList<int> pasteKeysFor(const QString& windowClass);

// The window classes of terminal emulators, lower case (TerminalWindowClasses.cpp).
const QStringList& terminalWindowClasses();

} // namespace velnora
