#include "desktop/PasteKeys.h"

namespace velnora {
namespace {

constexpr int leftCtrl = 29;  // KEY_LEFTCTRL
constexpr int leftShift = 42; // KEY_LEFTSHIFT
constexpr int v = 47;         // KEY_V: where V sits on a US keyboard, whatever the layout

} // namespace

QList<int> pasteKeysFor(const QString& windowClass)
{
    if (terminalWindowClasses().contains(windowClass.toLower()))
        return {leftCtrl, leftShift, v};
    return {leftCtrl, v};
}

} // namespace velnora
