/*
 * Holds the fixed wording that the providers and language steps draw on: a symbol and details for
 * each provider, and the language codes offered as chips.
 */
#include "ui/onboarding/OnboardingTables.h"

#include "common/PlatformTexts.h"

namespace velnora::OnboardingTables {

ProviderIntro providerIntro(SpeechProvider provider)
{
    // The two keyed providers share this as their selected detail; it points to where the key is
    // entered.
    static const QString addKeyLater = QStringLiteral("Add your key in Settings → Providers when you are ready.");
    switch (provider) {
    case SpeechProvider::google: {
        const QString detail = QStringLiteral("No account and no key. Around 50 short takes a day.");
        // Google and the local provider need no key, so the same detail stands whether or not they
        // are chosen.
        return {QStringLiteral("globe"), detail, detail};
    }
    case SpeechProvider::local: {
        const QString detail = PlatformTexts::onDeviceDownloadDetail.toString();
        // The local provider's detail comes from the platform texts, so it can differ by desktop.
        return {QStringLiteral("cpu"), detail, detail};
    }
    case SpeechProvider::openAI:
        return {QStringLiteral("waveform"), QStringLiteral("Best on long, accented or mixed-language speech."),
                addKeyLater};
    case SpeechProvider::gemini:
        return {QStringLiteral("sparkles"), QStringLiteral("Strong on non-English speech. Billed per token."),
                addKeyLater};
    }
    // Reached only for a value outside the enum, and gives empty strings.
    return {};
}

const QStringList& chipLanguageCodes()
{
    static const QStringList codes = {QStringLiteral("en-US"), QStringLiteral("es-ES"), QStringLiteral("ar-SA"),
                                      QStringLiteral("ja-JP"), QStringLiteral("fa-IR"), QStringLiteral("ru-RU"),
                                      QStringLiteral("hi-IN"), QStringLiteral("tr-TR"), QStringLiteral("de-DE")};
    return codes;
}

} // namespace velnora::OnboardingTables
