/*
 * Turns the springs declared in the header into the easing curves and durations the views read.
 * Each spring's closed-form step response is sampled over that spring's own settling time, so a
 * curve's progress from 0 to 1 spans exactly the duration reported beside it. The house curve is a
 * fixed cubic Bézier instead.
 */
#include "ui/theme/Motion.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace velnora {

double Motion::Spring::position(double t) const
{
    // A unit mass released at 0 towards 1: the under-damped step response.
    const double omega = 2 * std::numbers::pi / response;
    const double decay = dampingFraction * omega;
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

double Motion::Spring::settlingSeconds() const
{
    // For appearSpring (0.28, 0.78): omega ≈ 22.44, decay ≈ 17.50 and damped ≈ 14.04, so the bound
    // is ln(1.598 / 0.001) / 17.50 ≈ 0.421 s, which durationOf rounds to 421 ms.
    const double omega = 2 * std::numbers::pi / response;
    const double decay = dampingFraction * omega;
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    // The envelope of the step response bounds the error.
    return std::log(std::hypot(1.0, decay / damped) / 0.001) / decay;
}

namespace {

int durationOf(const Motion::Spring& spring) { return int(std::lround(spring.settlingSeconds() * 1000)); }

// QEasingCurve takes plain functions: one per spring, mapping progress over the settling time.
template <const Motion::Spring& spring>
qreal springCurve(qreal progress)
{
    // Progress 1 returns exactly 1 because at its settling time the spring is only within 0.1 % of
    // its target. Because the spring is a template parameter, each spring gets its own captureless
    // function.
    return progress >= 1 ? 1.0 : spring.position(progress * spring.settlingSeconds());
}

QEasingCurve curveOf(QEasingCurve::EasingFunction function)
{
    QEasingCurve curve;
    curve.setCustomType(function);
    return curve;
}

} // namespace

QEasingCurve Motion::house()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve Motion::appear() { return curveOf(&springCurve<appearSpring>); }
int Motion::appearDuration() { return durationOf(appearSpring); }
QEasingCurve Motion::phaseChange() { return curveOf(&springCurve<phaseSpring>); }
int Motion::phaseChangeDuration() { return durationOf(phaseSpring); }
QEasingCurve Motion::dismiss() { return curveOf(&springCurve<dismissSpring>); }
int Motion::dismissDuration() { return durationOf(dismissSpring); }
QEasingCurve Motion::keyPress() { return curveOf(&springCurve<keyPressSpring>); }
int Motion::keyPressDuration() { return durationOf(keyPressSpring); }

} // namespace velnora
