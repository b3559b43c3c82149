#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora {

// The four transcription providers, in the order lists offer them.
enum class SpeechProvider { google, local, openAI, gemini };

// The fixed facts of each provider.
namespace SpeechProviders {

const QList<SpeechProvider>& all();
QString raw(SpeechProvider provider);
// Exact, case-sensitive match of a raw value.
std::optional<SpeechProvider> fromRaw(const QString& text);

QString name(SpeechProvider provider);
QString blurb(SpeechProvider provider);
bool requiresKey(SpeechProvider provider);
bool isLocal(SpeechProvider provider);
double maxRecordingSeconds(SpeechProvider provider);
QString recordingLimitNotice(SpeechProvider provider);
// Empty when the provider has no key page.
QString consoleURL(SpeechProvider provider);
QString keychainAccount(SpeechProvider provider);
// The fallback list, in order of preference.
QStringList models(SpeechProvider provider);
QString defaultModel(SpeechProvider provider);
QSet<QString> retiredModels(SpeechProvider provider);

} // namespace SpeechProviders

} // namespace velnora
