#pragma once

#include "providers/Endpoints.h"
#include "providers/HttpRequest.h"
#include "providers/SpeechError.h"

#include <QByteArray>
#include <QString>

#include <variant>

// OpenAI's audio transcription endpoint: a multipart upload, a JSON answer.
namespace velnora::OpenAITranscriber {

inline constexpr char boundary[] = "DzdjxswCfospnph2m6k0f";

HttpRequest request(const QString& model, const QString& language, const QString& apiKey,
                    const Endpoints& endpoints = Endpoints::shared());
QByteArray body(const QByteArray& audio, const QString& model, const QString& language, bool followSpoken);
// The trimmed "text", or the provider's error; empty when the answer is not what was expected.
std::variant<QString, SpeechError> transcript(const QByteArray& data);

} // namespace velnora::OpenAITranscriber
