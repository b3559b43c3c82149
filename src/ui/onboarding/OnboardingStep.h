#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velnora {

// The onboarding's steps in the order it walks them (and draws its dots); the value is the position.
enum class OnboardingStep { welcome, howItWorks, permissions, language, tryIt, providers, done };

namespace OnboardingSteps {

constexpr std::array<OnboardingStep, 7> all = {OnboardingStep::welcome,  OnboardingStep::howItWorks,
                                               OnboardingStep::permissions, OnboardingStep::language,
                                               OnboardingStep::tryIt,    OnboardingStep::providers,
                                               OnboardingStep::done};

std::optional<OnboardingStep> next(OnboardingStep step);
std::optional<OnboardingStep> previous(OnboardingStep step);
// "welcome", "howItWorks", …: what the views compare.
QString name(OnboardingStep step);
// The primary button's title on the step.
QString primaryTitle(OnboardingStep step);

} // namespace OnboardingSteps

} // namespace velnora
