/*
 * Builds a private folder tree inside a temporary directory and hands out an environment that
 * points a child process's config, data, runtime and temp locations into it. `m_valid` is set only
 * after every step succeeds, so any early return leaves `isValid()` false.
 */
#include "ServiceHome.h"

#include <QDir>
#include <QFile>

namespace velnora::test {

ServiceHome::ServiceHome(const QByteArray& settings)
{
    if (!m_folder.isValid())
        return;
    // Each folder must exist before `apply()` points a variable at it; `config/Velnora` also holds
    // the settings file written below.
    for (const char* folder : {"config/Velnora", "data", "tmp", "runtime"}) {
        if (!QDir().mkpath(filePath(QLatin1String(folder))))
            return;
    }
    // A runtime folder others can read makes Qt complain on every start.
    if (!QFile::setPermissions(filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;
    // With empty settings no file is written, so the service starts with no settings file at all.
    if (!settings.isEmpty()) {
        QFile file(filePath(QStringLiteral("config/Velnora/Velnora.conf")));
        // A failed open and a short write both count as failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
            return;
    }
    m_valid = true;
}

QProcessEnvironment ServiceHome::apply(QProcessEnvironment environment) const
{
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), filePath(QStringLiteral("tmp")));
    return environment;
}

} // namespace velnora::test
