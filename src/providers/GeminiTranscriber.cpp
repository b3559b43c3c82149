#include "providers/GeminiTranscriber.h"

#include "text/Languages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace velnora::GeminiTranscriber {

std::optional<HttpRequest> request(const QString& model, const QString& apiKey, const Endpoints& endpoints)
{
    // Identifiers come from lists and error messages; anything else would change the address.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!identifier.match(model).hasMatch())
        return std::nullopt;
    return HttpRequest{"POST",
                       Endpoints::at(endpoints.gemini, QStringLiteral("/v1beta/models/") + model + QStringLiteral(":generateContent")),
                       {{"x-goog-api-key", apiKey.toUtf8()}, {"Content-Type", "application/json"}},
                       std::chrono::seconds(60)};
}

QString instruction(const QString& language, bool followSpoken)
{
    const QString name = Languages::name(language);
    const QString opening = followSpoken
        ? QStringLiteral("Transcribe this audio verbatim in whatever language is actually being spoken, written in that "
                         "language's own script. The language of the opening words decides the whole transcript: if the "
                         "speaker starts in English, write the whole thing in English; if they start in another language, "
                         "write it in that language. Never translate, and never transliterate into a different script. If "
                         "the speech is too short or unclear to tell, use ")
            + name + u'.'
        : QStringLiteral("Transcribe this audio verbatim in ") + name + u'.';
    return opening
        + QStringLiteral(" Return only the transcribed text with no preamble, no translation, no commentary and no quotation "
                         "marks. If the audio contains no intelligible speech, return an empty response.");
}

QByteArray body(const QByteArray& audio, const QString& language, bool followSpoken)
{
    const QJsonObject inlineData{{QStringLiteral("mime_type"), QStringLiteral("audio/flac")},
                                 {QStringLiteral("data"), QString::fromLatin1(audio.toBase64())}};
    const QJsonArray parts{QJsonObject{{QStringLiteral("text"), instruction(language, followSpoken)}},
                           QJsonObject{{QStringLiteral("inline_data"), inlineData}}};
    const QJsonObject root{{QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), parts}}}},
                           {QStringLiteral("generationConfig"), QJsonObject{{QStringLiteral("temperature"), 0}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::variant<QString, SpeechError> transcript(const QByteArray& data)
{
    const QJsonObject answer = QJsonDocument::fromJson(data).object();
    const QJsonValue message = answer.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    if (message.isString())
        return SpeechError::providerMessage(message.toString());
    const QJsonValue candidates = answer.value(QLatin1String("candidates"));
    if (!candidates.isArray() || candidates.toArray().isEmpty())
        return QString();
    const QJsonValue content = candidates.toArray().first().toObject().value(QLatin1String("content"));
    const QJsonValue parts = content.toObject().value(QLatin1String("parts"));
    if (!content.isObject() || !parts.isArray())
        return QString();
    QString text;
    for (const QJsonValue& part : parts.toArray()) {
        const QJsonValue piece = part.toObject().value(QLatin1String("text"));
        if (piece.isString())
            text += piece.toString();
    }
    return text.trimmed();
}

} // namespace velnora::GeminiTranscriber
