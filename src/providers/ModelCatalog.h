#pragma once

#include "common/Clock.h"
#include "providers/Endpoints.h"
#include "providers/HttpExchange.h"
#include "providers/SpeechProvider.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <memory>


namespace velnora {

// Which transcription models each key-based provider offers to the user's key: fetched
// listings, kept with their time in the preferences and fetched again when 12 hours old.
class ModelCatalog final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap fetched READ fetchedMap NOTIFY fetchedChanged)
public:
    static constexpr std::chrono::seconds staleAfter{43200};

    ModelCatalog(Clock& clock, const Endpoints& endpoints, QObject* parent = nullptr);
    ~ModelCatalog() override;
    static ModelCatalog& shared();

    // Never empty for openAI and gemini; always empty for google and local.
    QStringList models(SpeechProvider provider) const;
    // Fetch unless a fresh, non-empty listing is known. Returns at once.
    void refreshIfStale(SpeechProvider provider, const QString& key);
    // Fetch now unless a fetch for the provider is running. Returns at once.
    void refresh(SpeechProvider provider, const QString& key);

    QMap<QString, QStringList> fetched() const { return m_fetched; }
    QMap<QString, QDateTime> fetchedAt() const { return m_fetchedAt; }
    bool isFetching(SpeechProvider provider) const;
    QVariantMap fetchedMap() const;

Q_SIGNALS:
    void fetchedChanged();

private:
    void store(SpeechProvider provider, const QStringList& names);

    Clock& m_clock;
    Endpoints m_endpoints;
    HttpLimits m_limits;
    std::unique_ptr<HttpSession> m_session;
    QMap<QString, QStringList> m_fetched;
    QMap<QString, QDateTime> m_fetchedAt;
    QSet<QString> m_inFlight;
};

} // namespace velnora
