/*
 * Builds the multipart upload for OpenAI transcription and reads its JSON answer. request()
 * supplies the headers and body() the payload, and both name the same boundary, which the server
 * needs in order to split the parts.
 */
#include "providers/OpenAITranscriber.h"

#include "text/LanguagePacks.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velnora::OpenAITranscriber {
namespace {

// Appends one text part: the boundary line, the field header, a blank line, then the UTF-8 value.
void appendField(QByteArray& body, const QByteArray& name, const QString& value)
{
    body += "--" + QByteArray(boundary) + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value.toUtf8() + "\r\n";
}

} // namespace

HttpRequest request(const QString&, const QString&, const QString& apiKey, const Endpoints& endpoints)
{
    return {"POST",
            Endpoints::at(endpoints.openAI, QStringLiteral("/v1/audio/transcriptions")),
            {{"Authorization", "Bearer " + apiKey.toUtf8()},
             {"Content-Type", "multipart/form-data; boundary=" + QByteArray(boundary)}},
            std::chrono::seconds(60)};
}

QByteArray body(const QByteArray& audio, const QString& model, const QString& language, bool followSpoken)
{
    QByteArray body;
    // The extra 512 bytes cover the part headers and boundary lines around the audio.
    body.reserve(audio.size() + 512);
    body += "--" + QByteArray(boundary) + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.flac\"\r\n";
    body += "Content-Type: audio/flac\r\n\r\n";
    body += audio;
    body += "\r\n";
    appendField(body, "model", model);
    appendField(body, "response_format", QStringLiteral("json"));
    const QString base = LanguagePacks::base(language);
    // With followSpoken false and a non-empty base language, a language field is sent; in every
    // other case the body carries no language field at all.
    if (!followSpoken && !base.isEmpty())
        appendField(body, "language", base);
    body += "--" + QByteArray(boundary) + "--\r\n";
    return body;
}

std::variant<QString, SpeechError> transcript(const QByteArray& data)
{
    // Data that is not a JSON object yields an empty object here, so the result is an empty
    // transcript rather than an error.
    const QJsonObject answer = QJsonDocument::fromJson(data).object();
    const QJsonValue message = answer.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    if (message.isString())
        return SpeechError::providerMessage(message.toString());
    return answer.value(QLatin1String("text")).toString().trimmed();
}

} // namespace velnora::OpenAITranscriber
