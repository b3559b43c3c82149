#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace velnora {

// API keys in $XDG_DATA_HOME/Velnora/keys.json, readable by the owner only.
namespace KeyStore {

std::optional<QString> get(const QString& account);
// Trims the key; an empty result removes the account. A failed write leaves the file as it
// was and is logged; its reason comes back.
std::optional<QString> set(const QString& key, const QString& account);
bool exists(const QString& account);

QString directory();
QString file();
// Empty when the file is missing, unreadable or not an object of texts.
QMap<QString, QString> stored();

} // namespace KeyStore

// The legacy secret store. Linux has none, so it holds nothing and removes nothing;
// the key store still consults it where the original order of steps asks.
namespace Keychain {

bool exists(const QString& account);
std::optional<QString> get(const QString& account);
void remove(const QString& account);

} // namespace Keychain

} // namespace velnora
