#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Preference values of container shape, which the typed preference access does not cover.
// A value of any other shape reads as absent.
namespace velnora::StoredValue {

std::optional<QMap<QString, QString>> textMap(const QString& key);
std::optional<QMap<QString, QStringList>> listMap(const QString& key);
std::optional<QMap<QString, QDateTime>> dateMap(const QString& key);
// Nothing when saved, otherwise why not (see Preferences::setValue).
std::optional<QString> set(const QString& key, const QVariant& value);

} // namespace velnora::StoredValue
