#pragma once

#include "providers/Endpoints.h"
#include "providers/HttpRequest.h"

#include <QString>

// The built-in speech endpoint: one FLAC clip per POST, newline-separated JSON back.
namespace velnora::GoogleSpeechEndpoint {

HttpRequest request(const QString& language, const Endpoints& endpoints = Endpoints::shared());
// The first non-empty best transcript of the answer's lines; empty when there is none.
QString transcript(const QByteArray& data);

} // namespace velnora::GoogleSpeechEndpoint
