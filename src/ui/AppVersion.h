#pragma once

#include <QString>

namespace velnora::AppVersion {

// The release ("0.1.0") and the build number the About pane and the diagnostics show.
QString version();
QString build();

} // namespace velnora::AppVersion
