#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimScene/Layout/LayoutGeometry.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::scene {

enum class WalkDirection { north, south, east, west };

std::string_view toString(WalkDirection direction);
std::optional<WalkDirection> parseWalkDirection(std::string_view rawValue);

// One pixel of a walk: where the character stands after it, and the way it faces.
struct WalkStep {
    LayoutPoint position;
    WalkDirection facing = WalkDirection::south;

    bool operator==(const WalkStep&) const = default;
};

enum class BadgeTempo { calm, insistent };

// Seconds; a full bounce of six frames lasts two periods.
double period(BadgeTempo tempo);
// One third of the period (for insistent the double just below 0.1).
double frameDuration(BadgeTempo tempo);

struct LoopFrame {
    int frame = 0;
    double untilNext = 0;  // seconds

    bool operator==(const LoopFrame&) const = default;
};

// The office's animation timing: pure values and functions, phased per key through stableHash
// so that characters neither move in lockstep nor change rhythm between launches.
namespace motion {

inline constexpr double tickDuration = 0.06;
inline constexpr double walkStepDuration = 0.03125;  // 32 pixels a second
inline constexpr double jumpFrameDuration = 0.04;
inline constexpr double jumpDuration = 0.16;
inline constexpr std::array<int, 4> jumpHeights = {2, 4, 5, 6};
inline constexpr std::array<int, 2> blinkFrames = {4, 5};
inline constexpr double blinkPeriodMinimum = 5.5;
inline constexpr double blinkPeriodMaximum = 6.7;
inline constexpr std::array<int, 6> bouncePattern = {0, 0, 1, 1, 0, 0};
inline constexpr double typingBobStep = 0.1;
inline constexpr double chillLoopFrameDuration = 1.36 / 6;
inline constexpr double defaultFramesPerSecond = 10;

// 0 to 0.599 s in steps of 0.001.
double phaseOffset(std::string_view key);
double phaseOffset(const SessionID& session);
// One of twenty whole-tick values from 5.52 to 6.66 s.
double blinkPeriod(std::string_view key);
double blinkPhase(std::string_view key, double period);

// floor(elapsed / step) mod count as a whole number below count, without an integer overflow.
double cycleIndex(double elapsed, double step, int count);
// The frame of a looping clip at a clock time; (0, 0) for no frames or a non-positive duration.
LoopFrame loopFrame(int count, double frameDuration, double time, double phase);
// The entry of bouncePattern that shows; none for a non-positive frame duration.
std::optional<int> bounceOffset(double time, double phase, double frameDuration);

// `first` held in front of `then` so that the whole lasts `duration` at one element per tick,
// at least one copy of it.
template <class Element>
std::vector<Element> holdFrames(const Element& first, const std::vector<Element>& then, double duration) {
    const auto count = static_cast<double>(then.size());
    const double ticks = std::round(duration / tickDuration);
    const double total = std::isfinite(ticks) ? std::max(ticks, count + 1) : count + 1;
    std::vector<Element> frames(static_cast<std::size_t>(total - count), first);
    frames.insert(frames.end(), then.begin(), then.end());
    return frames;
}

// Whether a waiting request's badge has turned insistent, `after` seconds into its wait (a
// negative `after` counts as 0).
bool isInsistent(const PendingRequest& request, bool escalates, Date now, double after);
std::optional<double> timeUntilInsistent(const PendingRequest& request, bool escalates, Date now,
                                         double after);

// One-pixel steps along the waypoints from the start, each waypoint reached horizontally first;
// the start itself is not a step.
std::vector<WalkStep> walkSteps(const std::vector<LayoutPoint>& waypoints, LayoutPoint start);

}  // namespace motion

}  // namespace glim::scene
