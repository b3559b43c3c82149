/*
 * Redirects the XDG config, data and cache variables into subfolders of the temporary directory;
 * the final argument 1 overwrites any value already set.
 */
#include "support/ThrowAwayFolders.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace velnora::test {

bool useThrowAwayFolders(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    const QByteArray root = home.path().toUtf8();
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    return true;
}

} // namespace velnora::test
