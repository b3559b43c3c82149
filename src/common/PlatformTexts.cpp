/*
 * Builds the diagnostics "System:" line from a product name and an environment, and a no-argument
 * overload fills both in from this machine and session.
 */
#include "common/PlatformTexts.h"

#include <QSysInfo>

namespace velnora::PlatformTexts {
namespace {

// $XDG_SESSION_TYPE, else what the display variables show.
QString sessionType(const QProcessEnvironment& environment)
{
    // A declared session type wins, even one that names neither wayland nor x11.
    const QString declared = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (!declared.isEmpty())
        return declared;
    // Checked before DISPLAY, so a session that sets both variables reports wayland.
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QStringLiteral("wayland");
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return QStringLiteral("x11");
    return QStringLiteral("unknown");
}

} // namespace

QString systemLine(const QString& prettyProductName, const QProcessEnvironment& environment)
{
    // The default covers an unset variable, and the isEmpty check covers one set to empty; with
    // only DISPLAY set the line ends ", x11, unknown".
    const QString desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("unknown"));
    return QStringLiteral("System: ") + prettyProductName + QStringLiteral(", ") + sessionType(environment)
        + QStringLiteral(", ") + (desktop.isEmpty() ? QStringLiteral("unknown") : desktop);
}

QString systemLine() { return systemLine(QSysInfo::prettyProductName(), QProcessEnvironment::systemEnvironment()); }

} // namespace velnora::PlatformTexts
