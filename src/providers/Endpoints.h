#pragma once

#include <QString>
#include <QUrl>

namespace velnora {

// Where each cloud service lives. Tests point these at loopback servers through the
// environment; the variables are read once, when the shared value is first used.
struct Endpoints {
    QUrl googleSpeech;   // VELNORA_GOOGLE_SPEECH_URL
    QString googleSpeechKey; // VELNORA_GOOGLE_SPEECH_KEY
    QUrl openAI;         // VELNORA_OPENAI_URL
    QUrl gemini;         // VELNORA_GEMINI_URL

    static Endpoints fromEnvironment();
    static const Endpoints& shared();

    // `base` with its path replaced by `path` (a base path prefix is kept, so a test server may sit under one).
    static QUrl at(const QUrl& base, const QString& path);
};

} // namespace velnora
