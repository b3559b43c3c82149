#include "providers/GoogleSpeechEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrlQuery>

namespace velnora::GoogleSpeechEndpoint {

HttpRequest request(const QString& language, const Endpoints& endpoints)
{
    QUrl url = Endpoints::at(endpoints.googleSpeech, QStringLiteral("/speech-api/v2/recognize"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("output"), QStringLiteral("json")},
                         {QStringLiteral("client"), QStringLiteral("chromium")},
                         {QStringLiteral("lang"), language},
                         {QStringLiteral("key"), endpoints.googleSpeechKey}});
    url.setQuery(query);
    return {"POST", url, {{"Content-Type", "audio/x-flac; rate=16000"}}, std::chrono::seconds(60)};
}

QString transcript(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return {};
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        const QJsonArray results = document.object().value(QLatin1String("result")).toArray();
        if (results.isEmpty())
            continue;
        const QJsonArray alternatives = results.first().toObject().value(QLatin1String("alternative")).toArray();
        if (alternatives.isEmpty())
            continue;
        const QString best = alternatives.first().toObject().value(QLatin1String("transcript")).toString();
        if (!best.isEmpty())
            return best;
    }
    return {};
}

} // namespace velnora::GoogleSpeechEndpoint
