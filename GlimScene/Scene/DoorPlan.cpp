/*
 * Turns the walkers' door windows, counted in steps, into sorted spans of seconds from now, and
 * joins spans that lie too close together.
 */
#include "GlimScene/Scene/DoorPlan.hpp"

#include <algorithm>

namespace glim::scene {

std::vector<DoorInterval> doorIntervals(const std::vector<SharedWalk>& walks, double openDuration) {
    std::vector<DoorInterval> intervals;
    for (const auto& walk : walks) {
        if (!walk || !walk->doorWindow || walk->doorWindow->exit < walk->progress) {
            continue;
        }
        const auto& window = *walk->doorWindow;
        // At 32 steps a second, a window of 40 to 47 at progress 8 with an openDuration of 0.25
        // gives 0.75 to 1.25. The + 1 lets the exit step finish.
        intervals.push_back({(window.enter - walk->progress) * motion::walkStepDuration - openDuration,
                             (window.exit + 1 - walk->progress) * motion::walkStepDuration});
    }
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const DoorInterval& a, const DoorInterval& b) { return a.start < b.start; });
    std::vector<DoorInterval> merged;
    for (const auto& interval : intervals) {
        if (!merged.empty() && interval.start <= merged.back().end + openDuration) {
            merged.back().end = std::max(merged.back().end, interval.end);
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

}  // namespace glim::scene
