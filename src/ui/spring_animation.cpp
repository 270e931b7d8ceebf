#include "ui/spring_animation.h"

#include <cmath>
#include <numbers>

namespace kestova {

namespace {

// How close to its target a spring counts as settled, as a share of the way.
constexpr double settledWithin = 0.001;

bool isCritical(double dampingFraction)
{
    return std::abs(dampingFraction - 1.0) < 1e-6;
}

} // namespace

double springPosition(double dampingFraction, double phase)
{
    const double zeta = dampingFraction;
    if (isCritical(zeta))
        return 1.0 - std::exp(-phase) * (1.0 + phase);
    if (zeta < 1.0) {
        const double ringing = std::sqrt(1.0 - zeta * zeta);
        return 1.0 - std::exp(-zeta * phase) *
                         (std::cos(ringing * phase) + zeta / ringing * std::sin(ringing * phase));
    }
    // Overdamped: two decaying modes, the slow one dominating.
    const double spread = std::sqrt(zeta * zeta - 1.0);
    const double slow = -zeta + spread;
    const double fast = -zeta - spread;
    return 1.0 + (fast * std::exp(slow * phase) - slow * std::exp(fast * phase)) / (slow - fast);
}

double springSettlingPhase(double dampingFraction)
{
    const double zeta = dampingFraction;
    if (zeta < 1.0 && !isCritical(zeta)) {
        // The swing stays inside its decaying envelope.
        return std::log(1.0 / (settledWithin * std::sqrt(1.0 - zeta * zeta))) / zeta;
    }
    // Without overshoot the spring approaches its target steadily: bisect
    // for the moment it comes close enough.
    const auto settled = [zeta](double phase) {
        return 1.0 - springPosition(zeta, phase) < settledWithin;
    };
    double high = 1.0;
    while (!settled(high))
        high *= 2.0;
    double low = 0.0;
    for (int i = 0; i < 50; ++i) {
        const double middle = (low + high) / 2.0;
        (settled(middle) ? high : low) = middle;
    }
    return high;
}

int springDuration(const Spring &spring)
{
    const double angularFrequency = 2.0 * std::numbers::pi / spring.response;
    return int(
        std::lround(1000.0 * springSettlingPhase(spring.dampingFraction) / angularFrequency));
}

qreal springProgress(double dampingFraction, qreal progress)
{
    const double end = springSettlingPhase(dampingFraction);
    // The last thousandth of the way is spread over the whole run, so that
    // the curve ends exactly on its target without a jump.
    return springPosition(dampingFraction, progress * end) +
           progress * (1.0 - springPosition(dampingFraction, end));
}

} // namespace kestova
