/*
 * Returns the release and build strings given by the VELNORA_VERSION and VELNORA_BUILD macros,
 * falling back to "1.0" and "1" when either expands to an empty string.
 */
#include "ui/AppVersion.h"

namespace velnora::AppVersion {

QString version()
{
    const QString text = QStringLiteral(VELNORA_VERSION);
    return text.isEmpty() ? QStringLiteral("1.0") : text;
}

QString build()
{
    const QString text = QStringLiteral(VELNORA_BUILD);
    return text.isEmpty() ? QStringLiteral("1") : text;
}

} // namespace velnora::AppVersion
