/*
 * Checks the spring easing against a numeric integration of the same damped spring. It also checks
 * the shape of the easing curve, the length that springDuration computes, and that a
 * QVariantAnimation set up by useSpring ends exactly on its end value. In Spring, the second value
 * is the damping fraction, and the first scales the duration.
 */
#include "support/wait.h"
#include "ui/spring_animation.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestova {
namespace {

// The same spring stepped numerically: unit mass and angular frequency,
// pulled towards 1 and damped by 2 ζ per unit of speed.
double integratedPosition(double dampingFraction, double phase)
{
    // Semi-implicit Euler: speed is updated first and the new speed moves the position. With 20000
    // steps per unit, a phase of 3.5 takes 70000 steps of dt = 5e-5.
    constexpr int stepsPerUnit = 20000;
    const int steps = int(phase * stepsPerUnit);
    const double dt = phase / steps;
    double position = 0;
    double speed = 0;
    for (int i = 0; i < steps; ++i) {
        // The acceleration is -(x - 1) - 2ζv, with ζ the damping fraction.
        speed += (-(position - 1.0) - 2.0 * dampingFraction * speed) * dt;
        position += speed * dt;
    }
    return position;
}

struct Case
{
    double dampingFraction;
    QEasingCurve curve;
};

TEST(SpringAnimation, FollowsTheDampedSpringFromRestToRest)
{
    const Case cases[] = {
        {0.5, springEasing<Spring{0.3, 0.5}>()},
        {0.85, springEasing<Spring{0.3, 0.85}>()},
        {1.0, springEasing<Spring{0.3, 1.0}>()},
        {1.6, springEasing<Spring{0.3, 1.6}>()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dampingFraction);
        for (const double phase : {0.5, 1.0, 2.0, 3.5, 6.0})
            EXPECT_NEAR(springPosition(c.dampingFraction, phase),
                        integratedPosition(c.dampingFraction, phase), 2e-3)
                << phase;

        // Exact equality at both ends, so an animation starts and stops on its own values.
        EXPECT_EQ(c.curve.valueForProgress(0.0), 0.0);
        EXPECT_EQ(c.curve.valueForProgress(1.0), 1.0);
        qreal highest = 0;
        qreal previous = 0;
        bool steady = true;
        // Samples 1000 progress points. `highest` records any overshoot, and `steady` stays true
        // only while no sample falls below the one before it.
        for (int i = 1; i <= 1000; ++i) {
            const qreal value = c.curve.valueForProgress(i / 1000.0);
            highest = std::max(highest, value);
            steady = steady && value >= previous;
            previous = value;
            // Over the last tenth it has come to rest.
            if (i >= 900) {
                EXPECT_NEAR(value, 1.0, 2e-3) << i;
            }
        }
        // The cases at 0.5 and 0.85 must overshoot 1 and so cannot rise steadily. The cases at 1.0
        // and 1.6 must stay at or below 1 and never fall.
        const bool underDamped = c.dampingFraction < 1.0;
        EXPECT_EQ(highest > 1.0, underDamped);
        EXPECT_EQ(steady, !underDamped);
    }
}

TEST(SpringAnimation, LastsUntilItSettlesInProportionToItsResponse)
{
    // Critically damped, the spring comes within a thousandth of its target
    // after about 9.23 radians.
    EXPECT_NEAR(springDuration({2.0 * std::numbers::pi, 1.0}), 9233, 5);
    // The duration scales with the first value: 0.24 lasts twice as long as 0.12, within 1 ms of
    // rounding.
    EXPECT_NEAR(springDuration({0.24, 0.85}), 2 * springDuration({0.12, 0.85}), 1);
    // Less damping rings longer.
    EXPECT_GT(springDuration({0.2, 0.5}), springDuration({0.2, 0.85}));
}

TEST(SpringAnimation, AnAnimationOnTheSpringEndsOnItsTarget)
{
    QVariantAnimation animation;
    useSpring<Spring{0.12, 0.85}>(animation);
    // useSpring gives the animation the same duration that springDuration computes.
    EXPECT_EQ(animation.duration(), springDuration({0.12, 0.85}));
    animation.setStartValue(10.0);
    animation.setEndValue(46.0);
    animation.start();
    ASSERT_TRUE(
        QTest::qWaitFor([&animation] { return animation.state() == QAbstractAnimation::Stopped; },
                        test::expectedWaitMs));
    // An exact 46 holds because the curve gives exactly 1 at progress 1.
    EXPECT_EQ(animation.currentValue().toReal(), 46.0);
}

} // namespace
} // namespace kestova
