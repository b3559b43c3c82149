#pragma once

#include "providers/Endpoints.h"
#include "providers/HttpRequest.h"
#include "providers/SpeechError.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// Gemini's generateContent: inline Base64 audio beside an instruction, a JSON answer.
namespace velnora::GeminiTranscriber {

// Nothing when the model identifier cannot form a request address.
std::optional<HttpRequest> request(const QString& model, const QString& apiKey, const Endpoints& endpoints = Endpoints::shared());
QByteArray body(const QByteArray& audio, const QString& language, bool followSpoken);
QString instruction(const QString& language, bool followSpoken);
// The first candidate's part texts joined and trimmed, or the provider's error.
std::variant<QString, SpeechError> transcript(const QByteArray& data);

} // namespace velnora::GeminiTranscriber
