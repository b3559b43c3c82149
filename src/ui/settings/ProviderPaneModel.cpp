/*
 * Backs the providers pane in QML. It turns the settings, the model catalogue and the download
 * manager into the provider cards, the model menu and the choice of which section follows the
 * model card. The constructor builds the key section and the on-device section as QObject
 * children. It also fans the services' change signals out to this pane's three notify signals.
 * Reads are computed on demand, and the two invokables write straight back to the settings.
 */
#include "ui/settings/ProviderPaneModel.h"

#include "common/PlatformTexts.h"
#include "ondevice/ModelDownloadManager.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "ui/settings/ProviderKeySection.h"
#include "ui/settings/ProviderModelSection.h"

#include <QVariantMap>

namespace velnora {

// The two sections are created with this object as parent, so Qt deletes them with the pane, and
// the raw pointers are never freed by hand.
ProviderPaneModel::ProviderPaneModel(const Services& services, QObject* parent)
    : QObject(parent)
    , m_settings(services.settings)
    , m_catalog(services.catalog)
    , m_downloads(services.downloads)
    , m_keys(new ProviderKeySection(services.settings, services.catalog, services.speech, this))
    , m_onDevice(new ProviderModelSection(services.settings, services.downloads, services.clock, services.files,
                                  services.unloadOnDevice, this))
{
    // A provider change can alter the tags, the model list and the current model, so all three
    // signals fire.
    connect(&m_settings, &ProviderSettings::providerChanged, this, [this] {
        Q_EMIT providerChanged();
        Q_EMIT choicesChanged();
        Q_EMIT modelsChanged();
    });
    connect(&m_settings, &ProviderSettings::keysChanged, this, &ProviderPaneModel::choicesChanged);
    // The local card's tag switches between "installed" and "download" with the manager's state.
    connect(&m_downloads, &ModelDownloadManager::stateChanged, this, &ProviderPaneModel::choicesChanged);
    connect(&m_settings, &ProviderSettings::modelsChanged, this, &ProviderPaneModel::modelsChanged);
    // A newly fetched catalogue can fill or empty the model menu.
    connect(&m_catalog, &ModelCatalog::fetchedChanged, this, &ProviderPaneModel::modelsChanged);
}

ProviderPaneModel::~ProviderPaneModel() = default;

QString ProviderPaneModel::provider() const { return m_settings.providerName(); }

QVariantList ProviderPaneModel::choices() const
{
    QVariantList list;
    for (SpeechProvider provider : SpeechProviders::all()) {
        QString tag;
        QString tone;
        switch (provider) {
        case SpeechProvider::google:
            tag = QStringLiteral("no key");
            tone = QStringLiteral("live");
            break;
        case SpeechProvider::local:
            // Only a ready manager counts as installed; downloading, paused or failed states still
            // read "download".
            tag = m_downloads.state() == ModelDownloadManager::State::ready ? QStringLiteral("installed") : QStringLiteral("download");
            tone = QStringLiteral("violet");
            break;
        case SpeechProvider::openAI:
        case SpeechProvider::gemini:
            // Key-based providers show whether a key is stored: "key saved" in the live tone,
            // otherwise "key needed" in amber.
            const bool saved = m_settings.hasKey(provider);
            tag = saved ? QStringLiteral("key saved") : QStringLiteral("key needed");
            tone = saved ? QStringLiteral("live") : QStringLiteral("amber");
            break;
        }
        list << QVariantMap{{QStringLiteral("value"), SpeechProviders::raw(provider)},
                            {QStringLiteral("title"), SpeechProviders::name(provider)},
                            {QStringLiteral("detail"), SpeechProviders::blurb(provider)},
                            {QStringLiteral("tag"), tag},
                            {QStringLiteral("tagTone"), tone}};
    }
    return list;
}

// The menu is hidden when the catalogue lists no models for the current provider.
bool ProviderPaneModel::showsModels() const { return !m_catalog.models(m_settings.provider()).isEmpty(); }

QVariantList ProviderPaneModel::models() const
{
    QVariantList list;
    for (const QString& model : m_catalog.models(m_settings.provider()))
        list << QVariantMap{{QStringLiteral("value"), model}, {QStringLiteral("label"), model}};
    return list;
}

// The model is stored per provider, so switching providers brings back that provider's own choice.
QString ProviderPaneModel::model() const { return m_settings.model(m_settings.provider()); }

QString ProviderPaneModel::modelDetail() const
{
    return QStringLiteral("Which of ") + SpeechProviders::name(m_settings.provider())
           + QStringLiteral("'s models transcribes your audio.");
}

QString ProviderPaneModel::section() const
{
    const SpeechProvider provider = m_settings.provider();
    if (SpeechProviders::isLocal(provider))
        return QStringLiteral("model");
    // Non-local providers that need no key get no following section.
    return SpeechProviders::requiresKey(provider) ? QStringLiteral("key") : QStringLiteral("none");
}

QString ProviderPaneModel::privacyNotice() { return PlatformTexts::providersPrivacyNotice.toString(); }

void ProviderPaneModel::choose(const QString& provider) { m_settings.setProviderName(provider); }

// The choice is saved under the provider selected at that moment.
void ProviderPaneModel::chooseModel(const QString& model) { m_settings.setModel(model, m_settings.provider()); }

} // namespace velnora
