/*
 * Keeps the room's aisles as two constant tables and finds the way between two named waypoints.
 * The constructor turns the tables into lookup maps once, behind shared(), and the queries only
 * read them. Callers get names from path and turn them into points with position. The edges form a
 * tree, so there is just one way between two waypoints that does not double back.
 */
#include "GlimScene/Layout/WalkingGraph.hpp"

#include <algorithm>
#include <utility>

namespace glim::scene {

namespace {

struct Waypoint {
    const char* name;
    LayoutPoint position;
};

// Names are matched by spelling, here, in the edges and in the layout's route tables. A new
// waypoint also needs an edge below, or no path reaches it.
constexpr Waypoint waypoints[] = {
    {"door", {72, 112}},
    {"aisleNorth/38", {38, 146}},
    {"aisleNorth/72", {72, 146}},
    {"aisleNorth/88", {88, 146}},
    {"aisleNorth/136", {136, 146}},
    {"aisleNorth/168", {168, 146}},
    {"aisleSouth/38", {38, 203}},
    {"aisleSouth/88", {88, 203}},
    {"aisleSouth/136", {136, 203}},
    {"aisleSouth/168", {168, 203}},
    {"east/262", {168, 262}},
    {"east/270", {168, 270}},
    {"east/286", {168, 286}},
    {"chill/114", {114, 262}},
    {"chill/216", {216, 262}},
    {"chillEast/255", {255, 270}},
    {"chillEast/268", {268, 270}},
    {"games/240", {216, 240}},
    {"gamesWest/212", {216, 212}},
    {"games/212", {250, 212}},
    {"games/176", {250, 176}},
    {"games/140", {250, 140}},
    {"gamesEast/176", {268, 176}},
    {"diner/15", {15, 286}},
    {"diner/36", {36, 286}},
    {"diner/55", {55, 286}},
    {"diner/74", {74, 286}},
    {"diner/93", {93, 286}},
};

// The order fixes each waypoint's neighbour order, which the search follows.
constexpr std::pair<const char*, const char*> edges[] = {
    {"door", "aisleNorth/72"},
    {"aisleNorth/38", "aisleNorth/72"},
    {"aisleNorth/72", "aisleNorth/88"},
    {"aisleNorth/88", "aisleNorth/136"},
    {"aisleNorth/136", "aisleNorth/168"},
    {"aisleNorth/168", "aisleSouth/168"},
    {"aisleSouth/38", "aisleSouth/88"},
    {"aisleSouth/88", "aisleSouth/136"},
    {"aisleSouth/136", "aisleSouth/168"},
    {"aisleSouth/168", "east/262"},
    {"east/262", "chill/114"},
    {"east/262", "chill/216"},
    {"east/262", "east/270"},
    {"east/270", "chillEast/255"},
    {"chillEast/255", "chillEast/268"},
    {"east/270", "east/286"},
    {"east/286", "diner/93"},
    {"diner/93", "diner/74"},
    {"diner/74", "diner/55"},
    {"diner/55", "diner/36"},
    {"diner/36", "diner/15"},
    {"chill/216", "games/240"},
    {"games/240", "gamesWest/212"},
    {"gamesWest/212", "games/212"},
    {"games/212", "games/176"},
    {"games/176", "games/140"},
    {"chillEast/268", "gamesEast/176"},
};

}  // namespace

const WalkingGraph& WalkingGraph::shared() {
    static const WalkingGraph graph;
    return graph;
}

WalkingGraph::WalkingGraph() {
    for (const auto& waypoint : waypoints) {
        positions_.emplace(waypoint.name, waypoint.position);
    }
    // Each edge is entered from both ends, so it can be walked either way and is listed only once.
    for (const auto& [u, v] : edges) {
        neighbours_[u].emplace_back(v);
        neighbours_[v].emplace_back(u);
    }
}

std::optional<LayoutPoint> WalkingGraph::position(std::string_view waypoint) const {
    const auto found = positions_.find(waypoint);
    if (found == positions_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Searches level by level, so the first time the goal turns up it is at the fewest edges.
std::vector<std::string> WalkingGraph::path(std::string_view first, std::string_view goal) const {
    if (!positions_.contains(first) || !positions_.contains(goal)) {
        return {};
    }
    if (first == goal) {
        return {std::string(first)};
    }
    // Doubles as the visited set. The first waypoint is its own predecessor, so the search never
    // enters it again.
    std::map<std::string, std::string, std::less<>> predecessor{{std::string(first), std::string(first)}};
    std::vector<std::string> frontier{std::string(first)};
    while (!frontier.empty()) {
        // The next level is gathered apart, since appending to frontier inside the loop would
        // invalidate its iteration.
        std::vector<std::string> next;
        for (const auto& current : frontier) {
            const auto found = neighbours_.find(current);
            if (found == neighbours_.end()) {
                continue;
            }
            for (const auto& neighbour : found->second) {
                if (predecessor.contains(neighbour)) {
                    continue;
                }
                predecessor.emplace(neighbour, current);
                if (neighbour == goal) {
                    std::vector<std::string> path{neighbour};
                    // Follows predecessors back to the start, then reverses. From door to
                    // aisleNorth/38 it collects aisleNorth/38, aisleNorth/72, door.
                    while (path.back() != first) {
                        path.push_back(predecessor.find(path.back())->second);
                    }
                    std::reverse(path.begin(), path.end());
                    return path;
                }
                next.push_back(neighbour);
            }
        }
        frontier = std::move(next);
    }
    return {};
}

}  // namespace glim::scene
