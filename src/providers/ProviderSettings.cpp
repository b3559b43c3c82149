/*
 * Keeps the user's speech-provider choices in memory and writes each change to storage at once.
 * Provider, local variant and precision go to Preferences, the per-provider model map to
 * StoredValue, and API keys to KeyStore. The constructor loads everything once, with fallbacks.
 * Setters store first and emit only when the in-memory value changes, while models and keys emit
 * on every write. model() checks the stored choice against the catalogue's current list on each
 * read.
 */
#include "providers/ProviderSettings.h"

#include "common/Preferences.h"
#include "providers/KeyStore.h"
#include "providers/ModelCatalog.h"
#include "providers/StoredValue.h"

namespace velnora {
namespace {

const QString providerKey = QStringLiteral("speechProvider");
const QString modelsKey = QStringLiteral("providerModels");
const QString localModelKey = QStringLiteral("localModel");
const QString precisionKey = QStringLiteral("onDevicePrecision");

} // namespace

ProviderSettings::ProviderSettings(ModelCatalog& catalog, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
{
    const Preferences preferences;
    // An absent or unknown stored name falls back to google; the same pattern gives turbo for the
    // local variant below.
    m_provider = SpeechProviders::fromRaw(preferences.stringValue(providerKey).value_or(QString()))
                     .value_or(SpeechProvider::google);
    m_models = StoredValue::textMap(modelsKey).value_or(QMap<QString, QString>());
    // Retired choices are replaced in memory only; the next change to the map stores the replacement.
    for (SpeechProvider provider : SpeechProviders::all()) {
        const QString raw = SpeechProviders::raw(provider);
        const auto it = m_models.find(raw);
        if (it != m_models.end() && SpeechProviders::retiredModels(provider).contains(*it))
            *it = SpeechProviders::defaultModel(provider);
    }
    m_localModel = LocalModelVariants::fromRaw(preferences.stringValue(localModelKey).value_or(QString()))
                       .value_or(LocalModelVariant::turbo);
    // Only the exact stored text "fast" turns this on; an absent or any other value means exact.
    m_fastOnDevice = preferences.stringValue(precisionKey) == QStringLiteral("fast");
}

ProviderSettings& ProviderSettings::shared()
{
    // Created on the first call with the shared catalogue; it has no parent and is never deleted.
    static ProviderSettings* settings = new ProviderSettings(ModelCatalog::shared());
    return *settings;
}

void ProviderSettings::setProvider(SpeechProvider provider)
{
    // Stored even when unchanged, so storage always holds the last choice; only a real change
    // emits the signal.
    Preferences().setValue(providerKey, SpeechProviders::raw(provider));
    if (provider == m_provider)
        return;
    m_provider = provider;
    Q_EMIT providerChanged();
}

void ProviderSettings::setLocalModel(LocalModelVariant variant)
{
    Preferences().setValue(localModelKey, LocalModelVariants::raw(variant));
    if (variant == m_localModel)
        return;
    m_localModel = variant;
    Q_EMIT localModelChanged();
}

QString ProviderSettings::model(SpeechProvider provider) const
{
    // Example: a stored "x" with offered ["a","b"] gives "a". With an empty offered list, the
    // stored value stands as it is.
    const QString stored = m_models.value(SpeechProviders::raw(provider), SpeechProviders::defaultModel(provider));
    const QStringList offered = m_catalog.models(provider);
    if (offered.isEmpty() || offered.contains(stored))
        return stored;
    return offered.first();
}

void ProviderSettings::setModel(const QString& model, SpeechProvider provider)
{
    m_models.insert(SpeechProviders::raw(provider), model);
    // The whole map is rewritten, which also stores any retired-model replacements the constructor
    // made in memory.
    StoredValue::set(modelsKey, modelMap());
    Q_EMIT modelsChanged();
}

QString ProviderSettings::key(SpeechProvider provider) const
{
    return KeyStore::get(SpeechProviders::keychainAccount(provider)).value_or(QString());
}

std::optional<QString> ProviderSettings::setKey(const QString& key, SpeechProvider provider)
{
    const auto failure = KeyStore::set(key, SpeechProviders::keychainAccount(provider));
    // Emitted whether or not the store succeeded, so views re-read hasKey either way.
    Q_EMIT keysChanged();
    return failure;
}

bool ProviderSettings::hasKey(SpeechProvider provider) const
{
    return KeyStore::exists(SpeechProviders::keychainAccount(provider));
}

QString ProviderSettings::providerName() const { return SpeechProviders::raw(m_provider); }

void ProviderSettings::setProviderName(const QString& raw)
{
    // Unknown names are ignored, leaving both the provider and its stored value untouched.
    if (const auto provider = SpeechProviders::fromRaw(raw))
        setProvider(*provider);
}

QVariantMap ProviderSettings::modelMap() const
{
    QVariantMap map;
    // Converted for the `models` property, which exposes the map as a QVariantMap.
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QString ProviderSettings::localModelName() const { return LocalModelVariants::raw(m_localModel); }

void ProviderSettings::setLocalModelName(const QString& raw)
{
    if (const auto variant = LocalModelVariants::fromRaw(raw))
        setLocalModel(*variant);
}

void ProviderSettings::setOnDevicePrecision(const QString& raw)
{
    if (raw == QStringLiteral("fast") || raw == QStringLiteral("exact"))
        setFastOnDevice(raw == QStringLiteral("fast"));
}

void ProviderSettings::setFastOnDevice(bool fast)
{
    Preferences().setValue(precisionKey, fast ? QStringLiteral("fast") : QStringLiteral("exact"));
    if (fast == m_fastOnDevice)
        return;
    m_fastOnDevice = fast;
    Q_EMIT onDevicePrecisionChanged();
}

} // namespace velnora
