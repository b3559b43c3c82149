/*
 * Maps each speech provider to its fixed facts: the stored raw string, the display name and blurb,
 * whether a key is needed, recording limits, key page, keychain account and model lists. all()
 * fixes the order, and fromRaw() walks that list comparing against raw(), so a provider left out
 * of all() can never be read back from its raw value. Each switch ends in an empty return that is
 * reached only for a value outside the four enumerators.
 */
#include "providers/SpeechProvider.h"

#include "common/PlatformTexts.h"

namespace velnora::SpeechProviders {

const QList<SpeechProvider>& all()
{
    // Built once on first call; this order is the order fromRaw() searches and lists offer.
    static const QList<SpeechProvider> providers{SpeechProvider::google, SpeechProvider::local, SpeechProvider::openAI,
                                                 SpeechProvider::gemini};
    return providers;
}

QString raw(SpeechProvider provider)
{
    switch (provider) {
    case SpeechProvider::google:
        return QStringLiteral("google");
    case SpeechProvider::local:
        return QStringLiteral("local");
    case SpeechProvider::openAI:
        return QStringLiteral("openAI");
    case SpeechProvider::gemini:
        return QStringLiteral("gemini");
    }
    return {};
}

std::optional<SpeechProvider> fromRaw(const QString& text)
{
    for (SpeechProvider provider : all()) {
        // Plain QString comparison, so case matters: "OpenAI" does not match "openAI", and an
        // empty text matches nothing and gives nullopt.
        if (raw(provider) == text)
            return provider;
    }
    return std::nullopt;
}

QString name(SpeechProvider provider)
{
    switch (provider) {
    case SpeechProvider::google:
        return QStringLiteral("Google Speech");
    case SpeechProvider::local:
        return PlatformTexts::onDeviceProviderName.toString();
    case SpeechProvider::openAI:
        return QStringLiteral("OpenAI");
    case SpeechProvider::gemini:
        return QStringLiteral("Google Gemini");
    }
    return {};
}

QString blurb(SpeechProvider provider)
{
    switch (provider) {
    case SpeechProvider::google:
        return QStringLiteral("No account needed. Shared quota of roughly 50 requests a day and best on clips under 15 seconds.");
    case SpeechProvider::local:
        return PlatformTexts::onDeviceProviderBlurb.toString();
    case SpeechProvider::openAI:
        return QStringLiteral("Whisper and the GPT-4o transcription models. Accurate on long, accented and mixed-language "
                              "speech. Billed per minute of audio.");
    case SpeechProvider::gemini:
        return QStringLiteral("Gemini transcribes audio natively and has a free tier. Strong on non-English speech. "
                              "Billed per token beyond the free tier.");
    }
    return {};
}

bool requiresKey(SpeechProvider provider)
{
    // Only openAI and gemini need a key. SpeechJob::start() fails early with missingKey for these
    // when the key is empty, and verifyKey() answers "No key needed." for the others.
    return provider == SpeechProvider::openAI || provider == SpeechProvider::gemini;
}

bool isLocal(SpeechProvider provider) { return provider == SpeechProvider::local; }

// In seconds: 55 for Google and 300 (five minutes) for every other provider, matching the two
// texts of recordingLimitNotice().
double maxRecordingSeconds(SpeechProvider provider) { return provider == SpeechProvider::google ? 55 : 300; }

QString recordingLimitNotice(SpeechProvider provider)
{
    if (provider == SpeechProvider::google)
        return QStringLiteral("Google only takes 55-second clips — switch provider in Settings.");
    return QStringLiteral("Recording stopped at five minutes, the longest single take.");
}

QString consoleURL(SpeechProvider provider)
{
    switch (provider) {
    case SpeechProvider::openAI:
        return QStringLiteral("https://platform.openai.com/api-keys");
    case SpeechProvider::gemini:
        return QStringLiteral("https://aistudio.google.com/apikey");
    // Google and local have no key page, so they get the empty string.
    default:
        return {};
    }
}

// For example, openAI gives "apiKey.openAI". The account name follows raw(), so changing a raw
// string changes the account a key is looked up under.
QString keychainAccount(SpeechProvider provider) { return QStringLiteral("apiKey.") + raw(provider); }

QStringList models(SpeechProvider provider)
{
    switch (provider) {
    case SpeechProvider::openAI:
        // Listed in order of preference; defaultModel() takes the first.
        return {QStringLiteral("gpt-4o-mini-transcribe"), QStringLiteral("gpt-4o-transcribe"), QStringLiteral("whisper-1")};
    case SpeechProvider::gemini:
        return {QStringLiteral("gemini-3.6-flash")};
    default:
        return {};
    }
}

// QList::value(0) gives an empty string for google and local, whose model list is empty.
QString defaultModel(SpeechProvider provider) { return models(provider).value(0); }

QSet<QString> retiredModels(SpeechProvider provider)
{
    // Only gemini has retired names; every other provider gets an empty set.
    if (provider == SpeechProvider::gemini)
        return {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"), QStringLiteral("gemini-2.0-flash")};
    return {};
}

} // namespace velnora::SpeechProviders
