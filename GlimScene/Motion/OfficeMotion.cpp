/*
 * Computes animation frames, badge timing and walk steps from the arguments alone, with no state
 * between calls. Callers derive a phase from a key and pass it in with the clock time; loopFrame
 * and bounceOffset add the two and let cycleIndex pick the frame.
 */
#include "GlimScene/Motion/OfficeMotion.hpp"

#include "GlimScene/Motion/StableHash.hpp"

namespace glim::scene {

std::string_view toString(WalkDirection direction) {
    switch (direction) {
        case WalkDirection::north:
            return "north";
        case WalkDirection::south:
            return "south";
        case WalkDirection::east:
            return "east";
        case WalkDirection::west:
            return "west";
    }
    return "south";
}

// Compares against toString, so both directions share one spelling; the match is exact, case
// included.
std::optional<WalkDirection> parseWalkDirection(std::string_view rawValue) {
    for (const auto direction :
         {WalkDirection::north, WalkDirection::south, WalkDirection::east, WalkDirection::west}) {
        if (toString(direction) == rawValue) {
            return direction;
        }
    }
    return std::nullopt;
}

double period(BadgeTempo tempo) {
    return tempo == BadgeTempo::calm ? 0.68 : 0.3;
}

double frameDuration(BadgeTempo tempo) {
    return period(tempo) / 3;
}

namespace motion {

double cycleIndex(double elapsed, double step, int count) {
    // fmod keeps a huge quotient out of an integer conversion; past every double it is frame 0.
    const double quotient = std::floor(elapsed / step);
    return std::isfinite(quotient) ? std::fmod(quotient, count) : 0;
}

double phaseOffset(std::string_view key) {
    return static_cast<double>(stableHash(key) % 600) / 1000;
}

double phaseOffset(const SessionID& session) {
    return phaseOffset(session.description());
}

// The hash picks 92 to 111 ticks, that is 5.52 to 6.66 s. The suffix, different from the one in
// blinkPhase, gives period and phase separate hashes.
double blinkPeriod(std::string_view key) {
    return static_cast<double>(stableHash(std::string(key) + "/blink-period") % 20 + 92) * tickDuration;
}

double blinkPhase(std::string_view key, double period) {
    return period * (static_cast<double>(stableHash(std::string(key) + "/blink-phase") % 1000) / 1000);
}

LoopFrame loopFrame(int count, double frameDuration, double time, double phase) {
    // Written as a negated comparison so that a NaN duration is turned away too.
    if (count < 1 || !(frameDuration > 0)) {
        return {};
    }
    const double elapsed = std::max(time + phase, 0.0);
    const double remainder = std::fmod(elapsed, frameDuration);
    // With 4 frames of 0.25 s at 1.375 s, five frames have passed: frame 1 shows, with 0.125 s
    // left. On an exact boundary the remainder is 0 and the full duration is returned, so the wait
    // is never 0.
    return {static_cast<int>(cycleIndex(elapsed, frameDuration, count)),
            std::isfinite(remainder) ? frameDuration - remainder : frameDuration};
}

std::optional<int> bounceOffset(double time, double phase, double frameDuration) {
    if (!(frameDuration > 0)) {
        return std::nullopt;
    }
    const double elapsed = std::max(time + phase, 0.0);
    // The 6 must match the length of bouncePattern, as it is what keeps the index in range.
    const auto index = static_cast<std::size_t>(cycleIndex(elapsed, frameDuration, 6));
    return bouncePattern[index];
}

bool isInsistent(const PendingRequest& request, bool escalates, Date now, double after) {
    if (!escalates) {
        return false;
    }
    const double waited = request.waitTime(now);
    return after >= 0 ? waited >= after : waited >= 0;
}

std::optional<double> timeUntilInsistent(const PendingRequest& request, bool escalates, Date now,
                                         double after) {
    if (!escalates) {
        return std::nullopt;
    }
    // With `after` at 30 and 10 seconds waited, 20 remain; later the result stays at 0.
    return std::max(after - request.waitTime(now), 0.0);
}

// Everything is rounded to whole pixels first, so that steps of 1 land exactly on the target and
// the != loops end. From (0, 0) to (2, -1) the steps are (1, 0) and (2, 0) facing east, then (2,
// -1) facing north. A waypoint already reached adds none.
std::vector<WalkStep> walkSteps(const std::vector<LayoutPoint>& waypoints, LayoutPoint start) {
    double x = std::round(start.x);
    double y = std::round(start.y);
    std::vector<WalkStep> steps;
    for (const auto& waypoint : waypoints) {
        const double targetX = std::round(waypoint.x);
        const auto horizontal = targetX > x ? WalkDirection::east : WalkDirection::west;
        while (x != targetX) {
            x += targetX > x ? 1 : -1;
            steps.push_back({{x, y}, horizontal});
        }
        const double targetY = std::round(waypoint.y);
        const auto vertical = targetY > y ? WalkDirection::south : WalkDirection::north;
        while (y != targetY) {
            y += targetY > y ? 1 : -1;
            steps.push_back({{x, y}, vertical});
        }
    }
    return steps;
}

}  // namespace motion

}  // namespace glim::scene
