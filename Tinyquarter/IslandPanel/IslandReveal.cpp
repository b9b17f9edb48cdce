/*
 * Adds the time between calls to the growth, or takes it away, so a reversal midway continues from
 * the size already reached.
 */
#include "Tinyquarter/IslandPanel/IslandReveal.hpp"

#include <algorithm>

namespace glim::app {

void IslandReveal::advance(bool revealed, bool immediate, double now) {
    const double dt = lastTick ? now - *lastTick : 0;
    lastTick = now;
    if (immediate) {
        elapsed = revealed ? full : 0;
        return;
    }
    if (dt >= 0) elapsed += revealed ? dt : -dt;
    elapsed = std::clamp(elapsed, 0.0, full);
}

}  // namespace glim::app
