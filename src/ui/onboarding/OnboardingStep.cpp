/*
 * Steps through and labels the onboarding steps by plain arithmetic on the enum. This works
 * because each value is its position and the steps are consecutive.
 */
#include "ui/onboarding/OnboardingStep.h"

namespace velnora::OnboardingSteps {

std::optional<OnboardingStep> next(OnboardingStep step)
{
    if (step == OnboardingStep::done)
        return std::nullopt;
    // For example, tryIt (4) gives providers (5).
    return OnboardingStep(int(step) + 1);
}

std::optional<OnboardingStep> previous(OnboardingStep step)
{
    if (step == OnboardingStep::welcome)
        return std::nullopt;
    return OnboardingStep(int(step) - 1);
}

QString name(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("welcome");
    case OnboardingStep::howItWorks: return QStringLiteral("howItWorks");
    case OnboardingStep::permissions: return QStringLiteral("permissions");
    case OnboardingStep::language: return QStringLiteral("language");
    case OnboardingStep::tryIt: return QStringLiteral("tryIt");
    case OnboardingStep::providers: return QStringLiteral("providers");
    case OnboardingStep::done: return QStringLiteral("done");
    }
    // Reached only for a value outside the enum, and yields an empty name.
    return {};
}

QString primaryTitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("Get started");
    case OnboardingStep::done: return QStringLiteral("Done");
    // Every step between welcome and done shares this title.
    default: return QStringLiteral("Continue");
    }
}

} // namespace velnora::OnboardingSteps
