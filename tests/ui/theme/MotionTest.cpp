/*
 * Checks the easing curves and durations Motion hands out against math computed independently
 * here. The house curve is compared with a cubic Bézier solved by bisection. Each spring is
 * checked against its analytic under-damped peak and its settling band. Each row ties a
 * Motion::Spring to the curve and the millisecond duration built from it, so all three must agree.
 */
#include "ui/theme/Motion.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

namespace velnora::test {
namespace {

// The cubic Bézier (0,0), p1, p2, (1,1) solved for x by bisection.
double bezierAt(double x, QPointF p1, QPointF p2)
{
    // One Bernstein coordinate with fixed endpoints 0 and 1, so only the two inner control values
    // a and b appear.
    const auto at = [](double t, double a, double b) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0, high = 1;
    // Sixty halvings narrow the bracket to 2^-60, far below the 2e-3 tolerance. The bisection
    // relies on x(t) rising with t, which holds when the inner x values lie in [0,1].
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (at(mid, p1.x(), p2.x()) < x ? low : high) = mid;
    }
    // The output y is taken at the midpoint of the final bracket.
    return at((low + high) / 2, p1.y(), p2.y());
}

TEST(MotionTest, TheHouseCurveIsTheCubicBezierOverAQuarterSecond)
{
    const QEasingCurve curve = Motion::house();
    EXPECT_EQ(Motion::houseDuration(), 280);
    for (double x : {0.05, 0.1, 0.25, 0.5, 0.8})
        EXPECT_NEAR(curve.valueForProgress(x), bezierAt(x, {0.22, 1.0}, {0.36, 1.0}), 2e-3) << x;
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);
}

TEST(MotionTest, SpringsSettleOnTheirTargetWithTheirDamping)
{
    struct Row {
        const char* name;
        Motion::Spring spring;
        QEasingCurve curve;
        int duration;
    };
    const Row rows[]{
        {"appear", Motion::appearSpring, Motion::appear(), Motion::appearDuration()},
        {"phase change", Motion::phaseSpring, Motion::phaseChange(), Motion::phaseChangeDuration()},
        {"dismiss", Motion::dismissSpring, Motion::dismiss(), Motion::dismissDuration()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Motion::Spring& s = row.spring;
        EXPECT_NEAR(s.position(0), 0, 1e-12);
        // Under-damped: the overshoot is the classic exp(-pi z / sqrt(1 - z^2)).
        const double omega = 2 * M_PI / s.response;
        // The first peak comes at π over the damped frequency omega·sqrt(1 - z²). This needs a
        // dampingFraction below 1, or the square root is not positive.
        const double peakTime = M_PI / (omega * std::sqrt(1 - s.dampingFraction * s.dampingFraction));
        const double overshoot = std::exp(-M_PI * s.dampingFraction / std::sqrt(1 - s.dampingFraction * s.dampingFraction));
        EXPECT_NEAR(s.position(peakTime), 1 + overshoot, 1e-9);
        // Samples every 5 ms from the settling time to three times it. ASSERT stops at the first
        // stray sample instead of logging hundreds.
        for (double t = s.settlingSeconds(); t < 3 * s.settlingSeconds(); t += 0.005)
            ASSERT_NEAR(s.position(t), 1, 1e-3) << t;
        // Settling seconds are rounded to the nearest millisecond; for example, 0.3204 s must give
        // 320.
        EXPECT_EQ(row.duration, int(std::lround(s.settlingSeconds() * 1000)));
        // Curve progress is time over settling time, so progress 0.5 must equal the position at
        // half the settling time.
        EXPECT_NEAR(row.curve.valueForProgress(0.5), s.position(0.5 * s.settlingSeconds()), 1e-9);
        EXPECT_DOUBLE_EQ(row.curve.valueForProgress(1.0), 1.0);
    }
}

} // namespace
} // namespace velnora::test
