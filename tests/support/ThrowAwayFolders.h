#pragma once

class QTemporaryDir;

namespace velnora::test {

// Points the settings, data and cache folders into `home`, so a test binary never touches the
// user's own. False when `home` could not be made.
bool useThrowAwayFolders(const QTemporaryDir& home);

} // namespace velnora::test
