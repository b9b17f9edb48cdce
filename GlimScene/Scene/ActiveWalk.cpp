/*
 * Plans walks over the layout's routes and plans them anew when the goal changes halfway. makeWalk
 * cuts a route into steps and finds those in the door's passage; retargetWalk looks up a route
 * from the walk's origin and hands it to rebuildWalk, which joins it to the path walked so far.
 * The planners leave the walk they are given unchanged and return a new one at progress 0, or null
 * when no way is found.
 */
#include "GlimScene/Scene/ActiveWalk.hpp"

#include <cmath>
#include <map>
#include <utility>

namespace glim::scene {

LayoutPoint ActiveWalk::position() const {
    if (progress <= 0 || steps.empty()) {
        return start;
    }
    // Step progress - 1 is the last one done. The min holds a progress beyond the end at the last
    // step: with 5 steps, 7 reads index 4.
    return steps[static_cast<std::size_t>(std::min(progress, static_cast<int>(steps.size())) - 1)].position;
}

namespace walks {

namespace {

std::vector<LayoutPoint> positions(const std::vector<WalkStep>& steps) {
    std::vector<LayoutPoint> points;
    points.reserve(steps.size());
    for (const auto& step : steps) {
        points.push_back(step.position);
    }
    return points;
}

// The y bounds are exclusive and the x bound inclusive: with a tile size of 16 and a lower divider
// row of 5, top is 74, so y 75 counts and y 74 does not.
bool inDoorZone(const OfficeLayout& layout, LayoutPoint point) {
    const double top = layout.tileSize * layout.dividerRows.lower - 6.0;
    return std::abs(point.x - OfficeLayout::doorAnchor.x) <= 8 && point.y > top && point.y < 118;
}

}  // namespace

std::optional<DoorWindow> doorWindow(const OfficeLayout& layout, const std::vector<WalkStep>& steps) {
    std::optional<DoorWindow> window;
    for (int index = 0; index < static_cast<int>(steps.size()); ++index) {
        if (!inDoorZone(layout, steps[static_cast<std::size_t>(index)].position)) {
            continue;
        }
        if (!window) {
            window = DoorWindow{index, index};
        }
        // Runs on to the last step inside, so steps outside between two visits belong to the
        // window too: steps 3, 4 and 6 inside give 3 to 6.
        window->exit = index;
    }
    return window;
}

SharedWalk makeWalk(const OfficeLayout& layout, const RouteLocation& from, const RouteLocation& to,
                    LayoutPoint destination) {
    const auto start = layout.position(from);
    if (!start) {
        return nullptr;
    }
    const auto route = layout.route(from, to);
    if (route.empty()) {
        return nullptr;
    }
    auto steps = motion::walkSteps(route, *start);
    if (steps.empty()) {
        return nullptr;
    }
    auto window = doorWindow(layout, steps);
    return std::make_shared<ActiveWalk>(
        ActiveWalk{from, {*start}, *start, destination, std::move(steps), window, 0});
}

SharedWalk rebuildWalk(const OfficeLayout& layout, const ActiveWalk& walk,
                       const std::vector<LayoutPoint>& route, LayoutPoint destination) {
    if (walk.progress < 0 || walk.progress > static_cast<int>(walk.steps.size())) {
        return nullptr;
    }
    auto travelled = walk.trail;
    for (int index = 0; index < walk.progress; ++index) {
        travelled.push_back(walk.steps[static_cast<std::size_t>(index)].position);
    }
    const auto path = eraseTrailLoops(travelled);
    if (path.empty()) {
        return nullptr;
    }
    // The new way as points from the trail's first point, that point included, so that index k
    // means the same place on both.
    auto fresh = positions(motion::walkSteps(route, path.front()));
    fresh.insert(fresh.begin(), path.front());
    // path[k] is the last point both ways share. With path O A B C and fresh O A X Y, k stops at 1
    // and merged becomes C B A X Y: back to the fork, then on.
    const std::size_t last = path.size() - 1;
    std::size_t k = 0;
    while (k < last && k + 1 < fresh.size() && path[k + 1] == fresh[k + 1]) {
        ++k;
    }
    std::vector<LayoutPoint> merged(path.rbegin(), path.rend() - static_cast<std::ptrdiff_t>(k));
    merged.insert(merged.end(), fresh.begin() + static_cast<std::ptrdiff_t>(k) + 1, fresh.end());
    if (merged.empty() || merged.back() != destination) {
        return nullptr;
    }
    auto steps = motion::walkSteps(merged, path.back());
    if (steps.empty()) {
        return nullptr;
    }
    // An owner's walk gets no door window, so doorIntervals passes it over.
    const bool owner = std::holds_alternative<OwnerPlace>(walk.origin);
    auto window = owner ? std::nullopt : doorWindow(layout, steps);
    return std::make_shared<ActiveWalk>(
        ActiveWalk{walk.origin, path, path.back(), destination, std::move(steps), window, 0});
}

SharedWalk retargetWalk(const OfficeLayout& layout, const ActiveWalk& walk, const RouteLocation& to,
                        LayoutPoint destination) {
    const auto* origin = std::get_if<RouteLocation>(&walk.origin);
    if (origin == nullptr) {
        return nullptr;
    }
    const auto route = layout.route(*origin, to);
    // An empty route is allowed when the goal is the origin itself; if it yields no steps,
    // rebuildWalk turns the trail round and leads the walker home.
    if (route.empty() && *origin != to) {
        return nullptr;
    }
    return rebuildWalk(layout, walk, route, destination);
}

std::vector<LayoutPoint> eraseTrailLoops(const std::vector<LayoutPoint>& points) {
    std::vector<LayoutPoint> output;
    std::map<std::pair<long long, long long>, std::size_t> visited;
    for (const auto& point : points) {
        const std::pair<long long, long long> key{std::llround(point.x), std::llround(point.y)};
        if (const auto found = visited.find(key); found != visited.end()) {
            const auto keep = found->second;
            // Cells cut off must be forgotten, or a later visit would find an index past the end
            // of output. For A B C B D the second B drops C, leaving A B D.
            for (std::size_t index = keep + 1; index < output.size(); ++index) {
                visited.erase({std::llround(output[index].x), std::llround(output[index].y)});
            }
            output.resize(keep + 1);
            continue;
        }
        visited.emplace(key, output.size());
        output.push_back(point);
    }
    return output;
}

}  // namespace walks

}  // namespace glim::scene
