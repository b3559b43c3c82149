/*
 * Fixed facts for the two on-device variants, each function choosing its answer by comparing
 * against turbo; a stored identifier goes out through raw() and comes back through fromRaw(),
 * which accepts only texts that raw() can produce.
 */
#include "providers/LocalModelVariant.h"

namespace velnora::LocalModelVariants {

const QList<LocalModelVariant>& all()
{
    // Built once, on the first call; this order is the order fromRaw tries the variants and the
    // order they are offered.
    static const QList<LocalModelVariant> variants{LocalModelVariant::turbo, LocalModelVariant::accurate};
    return variants;
}

QString raw(LocalModelVariant variant)
{
    // Any value other than turbo yields "accurate", as in the other lookups below.
    return variant == LocalModelVariant::turbo ? QStringLiteral("turbo") : QStringLiteral("accurate");
}

std::optional<LocalModelVariant> fromRaw(const QString& text)
{
    // The match is exact and case-sensitive: "turbo" gives turbo, while "Turbo" or " turbo" gives
    // no variant.
    for (LocalModelVariant variant : all()) {
        if (raw(variant) == text)
            return variant;
    }
    return std::nullopt;
}

QString repoPath(LocalModelVariant) { return QString(); }

QString folderName(LocalModelVariant variant)
{
    return variant == LocalModelVariant::turbo ? QStringLiteral("openai_whisper-large-v3-v20240930_turbo")
                                               : QStringLiteral("openai_whisper-large-v3");
}

QString displayName(LocalModelVariant variant)
{
    return variant == LocalModelVariant::turbo ? QStringLiteral("large-v3-turbo") : QStringLiteral("large-v3");
}

QString title(LocalModelVariant variant) { return QStringLiteral("Whisper ") + displayName(variant); }

QString detail(LocalModelVariant variant)
{
    return variant == LocalModelVariant::turbo
        ? QStringLiteral("Fastest. Excellent on English and other well-resourced languages, weaker on the rest.")
        : QStringLiteral("Slower and larger, but markedly better on Persian, Arabic and other lower-resource languages.");
}

int languageCount(LocalModelVariant) { return 99; }

QString approximateSize(LocalModelVariant variant)
{
    return variant == LocalModelVariant::turbo ? QStringLiteral("1.6 GB") : QStringLiteral("3.1 GB");
}

} // namespace velnora::LocalModelVariants
