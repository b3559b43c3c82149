#pragma once

#include "providers/SpeechProvider.h"

#include <QString>
#include <QStringList>

namespace velnora::OnboardingTables {

// How the providers step introduces a provider.
struct ProviderIntro {
    QString symbol;
    QString detail;
    // Shown instead of `detail` while the provider is the chosen one.
    QString selectedDetail;
};
ProviderIntro providerIntro(SpeechProvider provider);

// The languages the language step offers as chips, in their order.
const QStringList& chipLanguageCodes();

} // namespace velnora::OnboardingTables
