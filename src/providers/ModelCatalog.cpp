/*
 * Keeps each key-based provider's fetched model names and fetch times, loaded from stored
 * preferences at construction. refreshIfStale checks the stored time before calling refresh, which
 * runs at most one listing request per provider; its answer handler calls store, which saves both
 * maps and emits fetchedChanged. models() curates the stored listing on every call.
 */
#include "providers/ModelCatalog.h"

#include "common/Log.h"
#include "providers/ModelLists.h"
#include "providers/StoredValue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

namespace velnora {
namespace {

// Preference keys for the raw listings and their fetch times, both keyed by the provider's raw
// name.
const QString fetchedKey = QStringLiteral("fetchedModels");
const QString fetchedAtKey = QStringLiteral("fetchedModelsAt");

std::optional<HttpRequest> listingRequest(SpeechProvider provider, const QString& key, const Endpoints& endpoints)
{
    if (provider == SpeechProvider::openAI)
        return HttpRequest{"GET", Endpoints::at(endpoints.openAI, QStringLiteral("/v1/models")),
                           {{"Authorization", "Bearer " + key.toUtf8()}}, std::chrono::seconds(15)};
    // Gemini takes the key in its own header and a page size of 200 in the query; any other
    // provider gets no request, so refresh does nothing for it.
    if (provider == SpeechProvider::gemini) {
        QUrl url = Endpoints::at(endpoints.gemini, QStringLiteral("/v1beta/models"));
        url.setQuery(QStringLiteral("pageSize=200"));
        return HttpRequest{"GET", url, {{"x-goog-api-key", key.toUtf8()}}, std::chrono::seconds(15)};
    }
    return std::nullopt;
}

} // namespace

ModelCatalog::ModelCatalog(Clock& clock, const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_endpoints(endpoints)
    , m_session(makeSession())
    , m_fetched(StoredValue::listMap(fetchedKey).value_or(QMap<QString, QStringList>()))
    , m_fetchedAt(StoredValue::dateMap(fetchedAtKey).value_or(QMap<QString, QDateTime>()))
{
}

ModelCatalog::~ModelCatalog() = default;

ModelCatalog& ModelCatalog::shared()
{
    static ModelCatalog* catalog = new ModelCatalog(Clock::system(), Endpoints::shared());
    return *catalog;
}

QStringList ModelCatalog::models(SpeechProvider provider) const
{
    // The stored listing is kept uncurated; curation runs here on each call, and an empty result
    // (no fetch yet, or nothing usable) gives the built-in list.
    const QStringList curated = ModelLists::curate(m_fetched.value(SpeechProviders::raw(provider)), provider);
    return curated.isEmpty() ? SpeechProviders::models(provider) : curated;
}

bool ModelCatalog::isFetching(SpeechProvider provider) const { return m_inFlight.contains(SpeechProviders::raw(provider)); }

QVariantMap ModelCatalog::fetchedMap() const
{
    QVariantMap map;
    for (auto it = m_fetched.begin(); it != m_fetched.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void ModelCatalog::refreshIfStale(SpeechProvider provider, const QString& key)
{
    if (!SpeechProviders::requiresKey(provider))
        return;
    const QString raw = SpeechProviders::raw(provider);
    const auto at = m_fetchedAt.constFind(raw);
    // Skips only when all three hold: a time is known, it is less than staleAfter old and the
    // listing is non-empty. With a fetch 11 hours ago, 39600 is below 43200 seconds and nothing is
    // sent; at 13 hours, 46800 is not, and refresh runs.
    if (at != m_fetchedAt.constEnd() && at->secsTo(m_clock.wallTime()) < staleAfter.count()
        && !m_fetched.value(raw).isEmpty())
        return;
    refresh(provider, key);
}

void ModelCatalog::refresh(SpeechProvider provider, const QString& key)
{
    const QString raw = SpeechProviders::raw(provider);
    if (!SpeechProviders::requiresKey(provider) || key.isEmpty() || m_inFlight.contains(raw))
        return;
    const std::optional<HttpRequest> request = listingRequest(provider, key, m_endpoints);
    if (!request)
        return;
    // Marked before sending, so any further refresh for this provider returns early until the
    // answer arrives.
    m_inFlight.insert(raw);
    QPointer<ModelCatalog> self(this);
    HttpExchange::send(*m_session, m_clock, m_limits, *request, {}, [self, provider, raw](const HttpAnswer& answer) {
        // The catalog may be destroyed before the answer comes; the QPointer then reads null and
        // the answer is dropped.
        if (!self)
            return;
        // Cleared on every answer, failed or not, so a later refresh can try again.
        self->m_inFlight.remove(raw);
        // Every failure is silent: the previous listing stays in place.
        if (answer.error || answer.unreadable || answer.status != 200)
            return;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (!document.isObject())
            return;
        const QStringList names = ModelLists::names(document.object(), provider);
        // An empty listing is not stored, so an earlier non-empty one stays in place.
        if (!names.isEmpty())
            self->store(provider, names);
    });
}

void ModelCatalog::store(SpeechProvider provider, const QStringList& names)
{
    const QString raw = SpeechProviders::raw(provider);
    log::info(QStringLiteral("%1 offers %2 usable models").arg(raw).arg(names.size()));
    m_fetched.insert(raw, names);
    StoredValue::set(fetchedKey, fetchedMap());
    m_fetchedAt.insert(raw, m_clock.wallTime());
    QVariantMap times;
    for (auto it = m_fetchedAt.begin(); it != m_fetchedAt.end(); ++it)
        times.insert(it.key(), it.value());
    StoredValue::set(fetchedAtKey, times);
    Q_EMIT fetchedChanged();
}

} // namespace velnora
