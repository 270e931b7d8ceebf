#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

namespace kestova {

// A damped spring that starts at rest and settles at its target. `response`
// is the period of the undamped spring in seconds, so it sets the pace;
// `dampingFraction` 1 settles without overshoot, less overshoots and swings
// back, more creeps in.
struct Spring
{
    double response;
    double dampingFraction;
};

// Where a spring released from rest at 0 stands at `phase` (time × its
// angular frequency), on the way to rest at 1.
double springPosition(double dampingFraction, double phase);
// The phase after which the spring stays within a thousandth of its
// target: where its animation ends.
double springSettlingPhase(double dampingFraction);
// The time the spring takes to settle, in milliseconds.
int springDuration(const Spring &spring);
// The spring's position over the progress of an animation that lasts until
// it settles; 0 at the start and exactly 1 at the end.
qreal springProgress(double dampingFraction, qreal progress);

// An easing curve that follows the spring. A custom curve is a plain
// function without context, so every spring is its own instance.
template <Spring S> QEasingCurve springEasing()
{
    static_assert(S.response > 0 && S.dampingFraction > 0, "a spring needs damping to settle");
    QEasingCurve curve;
    curve.setCustomType([](qreal progress) { return springProgress(S.dampingFraction, progress); });
    return curve;
}

// Makes `animation` run along the spring for as long as it takes to settle.
template <Spring S> void useSpring(QVariantAnimation &animation)
{
    animation.setDuration(springDuration(S));
    animation.setEasingCurve(springEasing<S>());
}

} // namespace kestova
