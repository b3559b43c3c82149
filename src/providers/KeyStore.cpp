#include "providers/KeyStore.h"

#include "common/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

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

bool write(const QMap<QString, QString>& map)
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
        if (!setAsideUnreadable(failure))
            return;
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), it.value());
        QSaveFile file(KeyStore::file());
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
            return;
        }
        // Owner-only before any key byte is written, and again after the rename.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (!file.commit()) {
            failure = file.errorString();
            return;
        }
        if (!QFile::setPermissions(KeyStore::file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            failure = QStringLiteral("could not restrict the permissions of %1").arg(KeyStore::file());
    }();
    if (failure.isEmpty())
        return true;
    log::error(QStringLiteral("could not save the API key: %1").arg(failure));
    return false;
}

std::optional<QString> migrateFromKeychain(const QString& account)
{
    if (!Keychain::exists(account))
        return std::nullopt;
    const std::optional<QString> value = Keychain::get(account);
    if (!value)
        return std::nullopt;
    log::info(QStringLiteral("moved a saved key out of the keychain"));
    QMap<QString, QString> map = KeyStore::stored();
    map.insert(account, *value);
    write(map);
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

void set(const QString& key, const QString& account)
{
    const QString trimmed = key.trimmed();
    QMap<QString, QString> map = stored();
    if (trimmed.isEmpty())
        map.remove(account);
    else
        map.insert(account, trimmed);
    write(map);
    Keychain::remove(account);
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
