#include "providers/KeyStore.h"

#include "common/Log.h"
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velnora {
namespace {

enum class FileState { missing, readable, unreadable };

FileState read(QMap<QString, QString>& map)
{
    QFile file(KeyStore::file());
    if (!file.exists())
        return FileState::missing;
    if (!file.open(QIODevice::ReadOnly))
        return FileState::unreadable;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return FileState::unreadable;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            map.clear();
            return FileState::unreadable;
        }
        map.insert(it.key(), it.value().toString());
    }
    return FileState::readable;
}

// A file we cannot read may still hold keys the user wants: move it aside rather than overwrite it.
bool setAsideUnreadable(QString& failure)
{
    QMap<QString, QString> ignored;
    if (read(ignored) != FileState::unreadable)
        return true;
    const QString original = KeyStore::file();
    QString target = original + QStringLiteral(".unreadable");
    for (int n = 2; QFile::exists(target); ++n)
        target = original + QStringLiteral(".unreadable-%1").arg(n);
    if (!QFile::rename(original, target)) {
        failure = QStringLiteral("could not set the unreadable key file aside");
        return false;
    }
    return true;
}

// The exclusive lock on the file beside keys.json, held while it lives: every read-modify-write
// of the keys runs under it, so writers in other processes never undo each other's changes.
class WriteLock {
public:
    explicit WriteLock(const QString& path)
    {
        // A link in the lock's place is not followed: nothing is created or locked elsewhere.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        int result = -1;
        while (m_fd >= 0 && (result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) { }
        if (m_fd < 0 || result != 0)
            m_failure = QStringLiteral("could not lock %1: %2").arg(path, qt_error_string(errno));
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    const QString& failure() const { return m_failure; }

private:
    int m_fd = -1;
    QString m_failure;
};

// The keys replace the file in one step, and a link in its place is replaced rather than
// followed, so the link's target is left as it was.
void writeLocked(const QMap<QString, QString>& map, QString& failure)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    if (const auto error = SafeFile::write(KeyStore::file(), QJsonDocument(object).toJson(QJsonDocument::Compact),
                                           SafeFile::Access::ownerOnly))
        failure = QStringLiteral("could not write %1: %2").arg(KeyStore::file(), *error);
}

// Applies `change` to the stored keys and writes them back, all under the lock; why not, when not.
std::optional<QString> update(const std::function<void(QMap<QString, QString>&)>& change)
{
    QString failure;
    [&] {
        const QString directory = KeyStore::directory();
        if (!QDir(directory).exists()) {
            QDir().mkpath(QFileInfo(directory).path());
            if (::mkdir(QFile::encodeName(directory).constData(), 0700) != 0 && !QDir(directory).exists()) {
                failure = QStringLiteral("could not create %1").arg(directory);
                return;
            }
        }
        const WriteLock lock(KeyStore::file() + QStringLiteral(".lock"));
        if (!lock.failure().isEmpty()) {
            failure = lock.failure();
            return;
        }
        if (!setAsideUnreadable(failure))
            return;
        QMap<QString, QString> map = KeyStore::stored();
        change(map);
        writeLocked(map, failure);
    }();
    if (failure.isEmpty())
        return std::nullopt;
    failure = QStringLiteral("could not save the API key: %1").arg(failure);
    log::error(failure);
    return failure;
}

std::optional<QString> migrateFromKeychain(const QString& account)
{
    if (!Keychain::exists(account))
        return std::nullopt;
    const std::optional<QString> value = Keychain::get(account);
    if (!value)
        return std::nullopt;
    log::info(QStringLiteral("moved a saved key out of the keychain"));
    update([&](QMap<QString, QString>& map) { map.insert(account, *value); });
    Keychain::remove(account);
    return value;
}

} // namespace

namespace KeyStore {

QString directory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Velnora"));
}

QString file() { return QDir(directory()).filePath(QStringLiteral("keys.json")); }

QMap<QString, QString> stored()
{
    QMap<QString, QString> map;
    if (read(map) != FileState::readable)
        return {};
    return map;
}

std::optional<QString> get(const QString& account)
{
    const QString value = stored().value(account);
    if (!value.isEmpty())
        return value;
    return migrateFromKeychain(account);
}

std::optional<QString> set(const QString& key, const QString& account)
{
    const QString trimmed = key.trimmed();
    const auto failure = update([&](QMap<QString, QString>& map) {
        if (trimmed.isEmpty())
            map.remove(account);
        else
            map.insert(account, trimmed);
    });
    Keychain::remove(account);
    return failure;
}

bool exists(const QString& account)
{
    if (!stored().value(account).isEmpty())
        return true;
    return Keychain::exists(account);
}

} // namespace KeyStore

namespace Keychain {

bool exists(const QString&) { return false; }
std::optional<QString> get(const QString&) { return std::nullopt; }
void remove(const QString&) { }

} // namespace Keychain

} // namespace velnora
