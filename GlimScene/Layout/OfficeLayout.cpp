/*
 * Answers where things stand in the room and how characters get between them, without changing the
 * layout it is asked on. A route is joined from three pieces: the start's tail walked backwards,
 * the waypoint path from the shared WalkingGraph, and the destination's tail. Places come from the
 * layout's slot lists and spots, but the waypoint names and some bends are fixed here, so moving a
 * slot means checking both. The owner's route bypasses the graph and uses a lane of its own. Walk
 * lanes and floor tiles are worked out separately, from the same layout fields.
 */
#include "GlimScene/Layout/OfficeLayout.hpp"

#include "GlimScene/Layout/WalkingGraph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace glim::scene {

namespace {

// Matched by index to deskSlots. In the standard office each desk shares its x with its waypoint,
// so the last leg is vertical: slot 4 at (88, 192) hangs off aisleSouth/88 at (88, 203).
constexpr std::array<std::string_view, 6> deskWaypoints = {
    "aisleNorth/38", "aisleNorth/88", "aisleNorth/136", "aisleSouth/38", "aisleSouth/88", "aisleSouth/136"};
// Matched by index to idleSlots; reordering one list without the other sends characters to the
// wrong aisle.
constexpr std::array<std::string_view, 12> idleWaypoints = {
    "games/140", "games/176", "gamesEast/176", "games/212", "games/240", "chillEast/255",
    "diner/15",  "chill/114", "diner/36",      "diner/55",  "diner/74",  "diner/93"};

// The waypoint a place hangs off and the tail from it to the place, ending at the place.
struct RouteAnchor {
    // Views a string literal, so an anchor can be returned and copied without owning the name.
    std::string_view waypoint;
    std::vector<LayoutPoint> tail;
};

// Both ends of a route go through here. Every tail holds at least the place itself, which route()
// relies on when it drops the start.
std::optional<RouteAnchor> routeAnchor(const OfficeLayout& layout, const RouteLocation& location) {
    const auto position = layout.position(location);
    // This also rejects negative indexes, so the cases below need only an upper bound.
    if (!position) {
        return std::nullopt;
    }
    switch (location.kind) {
        case RouteLocation::Kind::desk:
            // The name table has a fixed length while deskSlots can grow: a seventh desk would
            // have a position but no route.
            if (location.index >= static_cast<int>(deskWaypoints.size())) {
                return std::nullopt;
            }
            return RouteAnchor{deskWaypoints[static_cast<std::size_t>(location.index)], {*position}};
        case RouteLocation::Kind::idle:
            if (location.index >= static_cast<int>(idleWaypoints.size())) {
                return std::nullopt;
            }
            // The standard slot 3 at (232, 208) shares neither x nor y with games/212 at (250,
            // 212). The extra point (232, 212) keeps both legs parallel to an axis.
            if (location.index == 3) {
                return RouteAnchor{idleWaypoints[3], {{position->x, 212}, *position}};
            }
            return RouteAnchor{idleWaypoints[static_cast<std::size_t>(location.index)], {*position}};
        case RouteLocation::Kind::overflow:
            if (location.zone == OverflowZone::workspace) {
                return RouteAnchor{"door", {OfficeLayout::workspaceOverflowPoint}};
            }
            // From (114, 262) west to (72, 262), then north to (72, 244).
            return RouteAnchor{"chill/114", {{72, 262}, OfficeLayout::chillOverflowPoint}};
        case RouteLocation::Kind::audience:
            // From the door at (72, 112) north to the lane at y 70, east to x 90, then north to
            // the spot at (90, 52).
            return RouteAnchor{
                "door",
                {{72, layout.walkLaneY}, {layout.audienceSpot.x, layout.walkLaneY}, layout.audienceSpot}};
        case RouteLocation::Kind::entry:
            // The standard entry at (168, 296) lies below the 288 pixel room, so characters come
            // and go past its bottom edge.
            return RouteAnchor{"east/286", {layout.workspaceEntry}};
    }
    return std::nullopt;
}

// Works for any slot type with a position; an index outside the list gives none instead of reading
// past it.
template <class Entry>
std::optional<LayoutPoint> slotPosition(const std::vector<Entry>& slots, int index) {
    if (index < 0 || index >= static_cast<int>(slots.size())) {
        return std::nullopt;
    }
    return slots[static_cast<std::size_t>(index)].position;
}

}  // namespace

// Whole tiles only, since the integer division drops a partial one: 288 / 16 is 18. A tile size of
// zero or less gives no columns.
int OfficeLayout::columns() const {
    return tileSize > 0 ? static_cast<int>(roomSize.width) / tileSize : 0;
}

int OfficeLayout::rows() const {
    return tileSize > 0 ? static_cast<int>(roomSize.height) / tileSize : 0;
}

std::optional<LayoutPoint> OfficeLayout::position(const RouteLocation& location) const {
    switch (location.kind) {
        case RouteLocation::Kind::desk:
            return slotPosition(deskSlots, location.index);
        case RouteLocation::Kind::idle:
            return slotPosition(idleSlots, location.index);
        case RouteLocation::Kind::overflow:
            return location.zone == OverflowZone::workspace ? workspaceOverflowPoint : chillOverflowPoint;
        case RouteLocation::Kind::audience:
            return audienceSpot;
        case RouteLocation::Kind::entry:
            return workspaceEntry;
    }
    return std::nullopt;
}

std::vector<LayoutPoint> OfficeLayout::route(const RouteLocation& from, const RouteLocation& to) const {
    if (from == to) {
        return {};
    }
    const auto start = routeAnchor(*this, from);
    const auto destination = routeAnchor(*this, to);
    if (!start || !destination) {
        return {};
    }
    const auto& graph = WalkingGraph::shared();
    const auto path = graph.path(start->waypoint, destination->waypoint);
    if (path.empty()) {
        return {};
    }
    // A tail ends at its place, so the reversed tail starts there and the + 1 leaves the start
    // out. From the audience to desk 0 this gives (90, 70) and (72, 70), then the path (72, 112),
    // (72, 146), (38, 146), and last the desk at (38, 156).
    std::vector<LayoutPoint> points(start->tail.rbegin() + 1, start->tail.rend());
    for (const auto& waypoint : path) {
        if (const auto position = graph.position(waypoint)) {
            points.push_back(*position);
        }
    }
    points.insert(points.end(), destination->tail.begin(), destination->tail.end());
    return points;
}

LayoutPoint OfficeLayout::ownerSpot(OwnerPlace place) const {
    return place == OwnerPlace::desk ? ownerAnchor : ownerGymSpot;
}

std::optional<OwnerPlace> OfficeLayout::ownerPlace(LayoutPoint point) const {
    if (point == ownerAnchor) {
        return OwnerPlace::desk;
    }
    if (point == ownerGymSpot) {
        return OwnerPlace::gym;
    }
    return std::nullopt;
}

// Onto the lane, along it, then off at the target's x. Desk to gym is (64, 46), (266, 46), (266,
// 78).
std::vector<LayoutPoint> OfficeLayout::ownerRoute(OwnerPlace from, OwnerPlace to) const {
    if (from == to) {
        return {};
    }
    return {{ownerSpot(from).x, ownerLaneY}, {ownerSpot(to).x, ownerLaneY}, ownerSpot(to)};
}

// One index runs through three groups in turn. With two couch seats and two gym spots, 1 is the
// second seat, 2 the first gym spot, 4 is (246, 40) and 5 is (260, 40).
LayoutPoint OfficeLayout::restSpot(int index) const {
    const auto couches = static_cast<int>(couchSeats.size());
    const auto places = couches + static_cast<int>(gymSpots.size());
    if (index < couches) {
        return couchSeats[static_cast<std::size_t>(index)].position;
    }
    if (index < places) {
        return gymSpots[static_cast<std::size_t>(index - couches)].position;
    }
    return {246 + 14.0 * (index - places), 40};
}

// Splits the index just as restSpot does; the two must change together, or a character gets the
// depth of another place.
double OfficeLayout::restSpotZBias(int index) const {
    const auto couches = static_cast<int>(couchSeats.size());
    if (index < couches) {
        return couchSeats[static_cast<std::size_t>(index)].zBias;
    }
    if (index < couches + static_cast<int>(gymSpots.size())) {
        return gymSpots[static_cast<std::size_t>(index - couches)].zBias;
    }
    return 0;
}

// The first three lanes follow the audience tail and the last two the owner's route, so they move
// with those fields. The others are fixed numbers and must be edited by hand when the aisles in
// WalkingGraph move.
std::vector<LayoutRect> OfficeLayout::walkLanes() const {
    return {
        {63, walkLaneY, 16, 112 - walkLaneY},
        {63, walkLaneY - 4, audienceSpot.x + 8 - 63, 14},
        {audienceSpot.x - 8, audienceSpot.y - 4, 16, walkLaneY - (audienceSpot.y - 4)},
        {64, 112, 16, 40},
        {30, 142, 146, 8},
        {30, 199, 142, 8},
        {161, 146, 14, 150},
        {110, 258, 112, 8},
        {161, 266, 115, 8},
        {12, 282, 160, 6},
        {242, 138, 16, 74},
        {208, 208, 50, 8},
        {208, 212, 16, 50},
        {231, 137, 27, 6},
        {260, 172, 16, 34},
        {260, 208, 16, 66},
        {247, 173, 29, 6},
        {224, 205, 34, 6},
        {ownerAnchor.x - 8, ownerLaneY - 4, ownerGymSpot.x + 8 - (ownerAnchor.x - 8), 8},
        {ownerGymSpot.x - 8, ownerLaneY, 16, ownerGymSpot.y + 4 - ownerLaneY},
    };
}

std::vector<PropPlacement> OfficeLayout::walkLaneBlockers(
    const std::map<std::string, double>& propWidths) const {
    return walkLaneBlockers(propWidths, furniture);
}

std::vector<PropPlacement> OfficeLayout::walkLaneBlockers(const std::map<std::string, double>& propWidths,
                                                          const std::vector<PropPlacement>& props) const {
    const auto lanes = walkLanes();
    std::vector<PropPlacement> blockers;
    for (const auto& prop : props) {
        if (prop.flat || prop.prop == "office/door") {
            continue;
        }
        const auto width = propWidths.find(prop.prop);
        const double half = width == propWidths.end() ? 0 : width->second * 0.5;
        const auto blocks = std::any_of(lanes.begin(), lanes.end(), [&](const LayoutRect& lane) {
            // The anchor row counts with both lane ends included, and the overlap is measured
            // across. At y 100 a prop 16 wide at x 83 spans 75 to 91 and covers 4 pixels of the
            // lane from 63 to 79, so it blocks; at x 84 it covers 3 and does not.
            return lane.minY() <= prop.anchor.y && prop.anchor.y <= lane.maxY() &&
                   std::min(lane.maxX(), prop.anchor.x + half) -
                           std::max(lane.minX(), prop.anchor.x - half) >=
                       4;
        });
        if (blocks) {
            blockers.push_back(prop);
        }
    }
    return blockers;
}

std::optional<std::string> OfficeLayout::floorTile(int column, int row) const {
    if (column < 0 || column >= columns() || row < wallRows || row >= rows()) {
        return std::nullopt;
    }
    if (officeFloorRows.contains(row) || dividerRows.contains(row)) {
        // Column and row parity pick one of four carpet tiles, counted from the first office row:
        // column 3, row 5 gives 1 + 2 * 1 = 3. Adding 2 before the second % keeps the parity from
        // going negative for a divider row above the office.
        const int digit = (column % 2) + 2 * (((row - officeFloorRows.lower) % 2 + 2) % 2);
        return "floor/carpet-" + std::to_string(digit);
    }
    // Takes the chill rows and also any row that no band covers.
    if (!workspaceRows.contains(row)) {
        return column == 0 ? "floor/lounge-edge" : "floor/lounge";
    }
    const bool entryRow = row == workspaceRows.lower;
    // The wall column is plain lounge even in the entry row; the entry variant starts one column
    // further east.
    if (column == diningWallColumn) {
        return "floor/lounge";
    }
    if (column > diningWallColumn) {
        return entryRow ? "floor/lounge-entry" : "floor/lounge";
    }
    if (entryRow) {
        return column == 0 ? "floor/workspace-entry-edge" : "floor/workspace-entry";
    }
    return column == 0 ? "floor/workspace-edge" : "floor/workspace";
}

FloorPatch OfficeLayout::floorPatch(LayoutPoint feet, double left, double right, double up,
                                    double down) const {
    const double t = tileSize;
    // floor, not a bare cast, because a cast rounds towards zero: feet at x 8 with a left margin
    // of 16 give -0.5, which must become column -1, not 0.
    const int firstColumn = static_cast<int>(std::floor((feet.x - left) / t));
    // Keeps at least one column, and likewise one row below, when negative margins would turn the
    // range around.
    const int lastColumn = std::max(firstColumn, static_cast<int>(std::floor((feet.x + right) / t)));
    const int firstRow = static_cast<int>(std::floor((feet.y - up) / t));
    const int lastRow = std::max(firstRow, static_cast<int>(std::floor((feet.y + down) / t)));
    FloorPatch patch{feet, tileSize, firstColumn, firstRow, {}};
    for (int row = firstRow; row <= lastRow; ++row) {
        auto& names = patch.tiles.emplace_back();
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Cells outside the room repeat the nearest edge tile, and wall rows take the first
            // floor row. The inner max keeps the upper bound from falling below the lower, which
            // std::clamp requires.
            const int cellColumn = std::clamp(column, 0, std::max(columns() - 1, 0));
            const int cellRow = std::clamp(row, wallRows, std::max(rows() - 1, wallRows));
            auto tile = floorTile(cellColumn, cellRow);
            if (!tile) {
                tile = floorTile(cellColumn, wallRows);
            }
            // A room without floor cells still fills the grid, so all rows of a patch have equal
            // length.
            names.push_back(tile.value_or("floor/lounge"));
        }
    }
    return patch;
}

}  // namespace glim::scene
