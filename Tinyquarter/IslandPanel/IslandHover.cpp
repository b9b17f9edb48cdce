/*
 * Debounces the pointer's wish into a target of 0 or 1, then moves expansion towards it as a
 * damped spring, or straight to it when immediate.
 */
#include "Tinyquarter/IslandPanel/IslandHover.hpp"

#include <algorithm>
#include <cmath>

namespace glim::app {

void IslandHover::step(bool hovering, bool immediate, double now) {
    const double dt = lastTick ? std::max(now - *lastTick, 0.0) : 0;
    lastTick = now;
    const double wish = hovering ? 1 : 0;
    if (wish == target) {
        // A wish that turns back within the delay changes nothing: 0.05 s over the island falls
        // short of 0.08.
        changedAt.reset();
    } else if (!changedAt) {
        changedAt = now;
    } else if (now - *changedAt >= (hovering ? enterDelay : leaveDelay)) {
        target = wish;
        changedAt.reset();
    }
    if (immediate) {
        expansion = target;
        velocity = 0;
        return;
    }
    if (expansion == target && velocity == 0) return;
    const double d = expansion - target;
    const double v = velocity;
    // Exact solution of the spring for any dt, so a late tick can't make it diverge; 520 is 18² +
    // 14².
    const double decay = std::exp(-18 * dt);
    const double c = std::cos(14 * dt);
    const double s = std::sin(14 * dt) / 14;
    expansion = target + decay * (c * d + s * (18 * d + v));
    velocity = decay * (c * v - s * (520 * d + 18 * v));
    if (expansion <= 0) {
        expansion = 0;
        velocity = 0;
    } else if (std::abs(velocity) < 0.04 && std::abs(expansion - target) < 0.001) {
        expansion = target;
        velocity = 0;
    }
}

}  // namespace glim::app
