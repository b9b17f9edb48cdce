#pragma once

#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimScene/Motion/OfficeMotion.hpp"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace glim::scene {

// The first and last step inside the office door's passage.
struct DoorWindow {
    int enter = 0;
    int exit = 0;

    bool operator==(const DoorWindow&) const = default;
};

// A walk under way. Shared between the scene's tables and the action that runs it, which
// advances `progress`; the progress outlives the node, so a rebuilt node walks on from there.
struct ActiveWalk {
    std::variant<RouteLocation, OwnerPlace> origin;
    std::vector<LayoutPoint> trail;  // from the origin up to `start`, without loops
    LayoutPoint start;
    LayoutPoint destination;
    std::vector<WalkStep> steps;
    std::optional<DoorWindow> doorWindow;
    int progress = 0;  // steps done

    // `start` before the first step, else where the last step done left the walker.
    LayoutPoint position() const;
    int remainingSteps() const { return static_cast<int>(steps.size()) - progress; }
    // At 32 steps a second.
    double remainingSeconds() const { return remainingSteps() * motion::walkStepDuration; }
};

using SharedWalk = std::shared_ptr<ActiveWalk>;

// Walk planning on the layout's routes: pure functions of values.
namespace walks {

std::optional<DoorWindow> doorWindow(const OfficeLayout& layout, const std::vector<WalkStep>& steps);
SharedWalk makeWalk(const OfficeLayout& layout, const RouteLocation& from, const RouteLocation& to,
                    LayoutPoint destination);
// From where the walker stands, along `route` from the walk's start of trail to `destination`:
// it retraces its trail as far as the new way shares it, then follows the new way.
SharedWalk rebuildWalk(const OfficeLayout& layout, const ActiveWalk& walk,
                       const std::vector<LayoutPoint>& route, LayoutPoint destination);
// None for an owner's walk or when the origin has no route to the new place.
SharedWalk retargetWalk(const OfficeLayout& layout, const ActiveWalk& walk, const RouteLocation& to,
                        LayoutPoint destination);
// Each grid cell (points rounded half away from zero) visited once: a return to an earlier
// cell cuts the trail back to that first visit.
std::vector<LayoutPoint> eraseTrailLoops(const std::vector<LayoutPoint>& points);

}  // namespace walks

}  // namespace glim::scene
