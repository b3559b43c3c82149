/*
 * Reads preference values stored as string-keyed maps and checks the type of every entry, so one
 * wrong entry makes the whole value read as absent rather than as a partial map. All three readers
 * go through map(), which rejects any stored value that is not a variant map; writing goes through
 * Preferences.
 */
#include "providers/StoredValue.h"

#include "common/Preferences.h"

#include <QSettings>

namespace velnora::StoredValue {
namespace {

std::optional<QVariantMap> map(const QString& key)
{
    // A fresh QSettings is opened on each call under fixed organisation and application names, and
    // the key may hold a value of any type.
    const QVariant value = QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

} // namespace

std::optional<QMap<QString, QString>> textMap(const QString& key)
{
    const auto raw = map(key);
    if (!raw)
        return std::nullopt;
    QMap<QString, QString> result;
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        // No conversion is tried: a single number or list entry rejects the whole map.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

std::optional<QMap<QString, QStringList>> listMap(const QString& key)
{
    const auto raw = map(key);
    if (!raw)
        return std::nullopt;
    QMap<QString, QStringList> result;
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        const QVariant& value = it.value();
        // A list of strings is accepted in either QVariant form: a QStringList, or a variant list
        // whose items are all strings.
        if (value.typeId() == QMetaType::QStringList) {
            result.insert(it.key(), value.toStringList());
            continue;
        }
        if (value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList names;
        for (const QVariant& name : value.toList()) {
            if (name.typeId() != QMetaType::QString)
                return std::nullopt;
            names.append(name.toString());
        }
        result.insert(it.key(), names);
    }
    return result;
}

std::optional<QMap<QString, QDateTime>> dateMap(const QString& key)
{
    const auto raw = map(key);
    if (!raw)
        return std::nullopt;
    QMap<QString, QDateTime> result;
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        // An invalid date-time rejects the map too, not only a wrong type.
        if (it.value().typeId() != QMetaType::QDateTime || !it.value().toDateTime().isValid())
            return std::nullopt;
        result.insert(it.key(), it.value().toDateTime());
    }
    return result;
}

std::optional<QString> set(const QString& key, const QVariant& value)
{
    return Preferences().setValue(key, value);
}

} // namespace velnora::StoredValue
