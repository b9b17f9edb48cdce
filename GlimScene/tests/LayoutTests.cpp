/*
 * Checks the standard office: its tables of places and furniture, the routes between places, the
 * lanes that furniture must leave open, and the floor tiles. Expected routes are put together from
 * named waypoints of the shared WalkingGraph plus literal points near the destination, so the
 * route tests depend on the graph's names as well as on the layout. Table-driven cases cover the
 * edges, such as slot indices just out of range and props exactly on a lane's border.
 */
#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimScene/Layout/OfficeLayoutError.hpp"
#include "GlimScene/Layout/WalkingGraph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace glim::scene {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// An unknown name makes value() throw, so a misspelt waypoint fails the test instead of yielding a
// wrong point.
LayoutPoint waypoint(std::string_view name) {
    return WalkingGraph::shared().position(name).value();
}

// Keeps the order of the names, which is the order of walking, so a route in the other direction
// needs its names listed backwards.
std::vector<LayoutPoint> waypoints(std::initializer_list<std::string_view> names) {
    std::vector<LayoutPoint> points;
    for (const auto name : names) {
        points.push_back(waypoint(name));
    }
    return points;
}

// Takes the first part by value and grows that copy, so calls can be nested to join three parts:
// points before the graph, waypoints, points after it.
std::vector<LayoutPoint> concatenated(std::vector<LayoutPoint> first, const std::vector<LayoutPoint>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST(OfficeLayoutTests, StandardRoomHasEighteenByEighteenCellsAndTheTablesOfPlaces) {
    const auto layout = OfficeLayout::standard();
    EXPECT_EQ(layout.columns(), 18);
    EXPECT_EQ(layout.rows(), 18);
    EXPECT_EQ(layout.deskSlots.size(), 6U);
    EXPECT_EQ(layout.idleSlots.size(), 12U);
    EXPECT_EQ(layout.idleSlots[7], (Slot{{114, 270}, "sit/west"}));
    EXPECT_EQ(layout.ambience.size(), 3U);
}

// The rows are sampled across the whole table. With the size fixed, a row inserted, removed or
// moved shifts at least the samples behind it, so an edit to the table has to update these indices
// too.
TEST(OfficeLayoutTests, FurnitureTableHas148RowsInDrawingOrder) {
    const auto furniture = OfficeLayout::standard().furniture;
    ASSERT_EQ(furniture.size(), 148U);
    EXPECT_EQ(furniture[0], (PropPlacement{"office/extinguisher", {280, 22}, false, 0, false}));
    EXPECT_EQ(furniture[17], (PropPlacement{"office/monitor-back-l", {72.5, 54}, false, 12, true}));
    EXPECT_EQ(furniture[34], (PropPlacement{"office/rug", {159, 80}, true, 0, false}));
    EXPECT_EQ(furniture[40], (PropPlacement{"office/door", OfficeLayout::doorAnchor, false, 1, false}));
    EXPECT_EQ(furniture[86], (PropPlacement{"office/basement-188", {282, 176}, false, -11, true}));
    EXPECT_EQ(furniture[120], (PropPlacement{"office/wall-south-junction", {194.5, 214}, true, 0, true}));
    EXPECT_EQ(furniture[147], (PropPlacement{"office/library-2", {36, 289}, false, -11, false}));
    for (const auto& prop : furniture) {
        EXPECT_TRUE(prop.prop.starts_with("office/")) << prop.prop;
    }
}

// Desk indices run from 0 to 5 and idle indices from 0 to 11. One step past either end, or a
// negative index, gives no position rather than the nearest slot.
TEST(OfficeLayoutTests, PositionsOfPlaces) {
    const auto layout = OfficeLayout::standard();
    const std::vector<std::pair<RouteLocation, std::optional<LayoutPoint>>> cases = {
        {RouteLocation::desk(0), LayoutPoint{38, 156}},
        {RouteLocation::desk(5), LayoutPoint{136, 192}},
        {RouteLocation::desk(6), std::nullopt},
        {RouteLocation::desk(-1), std::nullopt},
        {RouteLocation::idle(11), LayoutPoint{93, 280}},
        {RouteLocation::idle(-1), std::nullopt},
        {RouteLocation::idle(12), std::nullopt},
        {RouteLocation::overflow(OverflowZone::workspace), LayoutPoint{72, 118}},
        {RouteLocation::overflow(OverflowZone::chill), LayoutPoint{72, 244}},
        {RouteLocation::audience(), LayoutPoint{90, 52}},
        {RouteLocation::entry(), LayoutPoint{168, 296}},
    };
    for (const auto& [location, expected] : cases) {
        EXPECT_EQ(layout.position(location), expected)
            << static_cast<int>(location.kind) << " " << location.index;
    }
}

// A route leaves out its start and ends on the destination's exact point. It is empty when both
// ends are the same place and also when either end has no position, so an empty route alone does
// not tell a caller which of the two happened.
TEST(OfficeLayoutTests, RoutesFollowTheAislesAndEndAtTheDestination) {
    const auto layout = OfficeLayout::standard();
    struct Case {
        const char* name;
        RouteLocation from;
        RouteLocation to;
        std::vector<LayoutPoint> expected;
    };
    // Idle 3 shows how a slot hangs on the graph. The way in leaves the graph at games/212 and
    // goes through (232, 212) to the slot at (232, 208); the way out starts with that same (232,
    // 212) and joins the graph at games/212 again.
    const std::vector<Case> cases = {
        {"same desk", RouteLocation::desk(2), RouteLocation::desk(2), {}},
        {"audience to itself", RouteLocation::audience(), RouteLocation::audience(), {}},
        {"desk 0 to desk 1", RouteLocation::desk(0), RouteLocation::desk(1),
         concatenated(waypoints({"aisleNorth/38", "aisleNorth/72", "aisleNorth/88"}), {{88, 157}})},
        {"desk 0 to idle 3", RouteLocation::desk(0), RouteLocation::idle(3),
         concatenated(waypoints({"aisleNorth/38", "aisleNorth/72", "aisleNorth/88", "aisleNorth/136",
                                 "aisleNorth/168", "aisleSouth/168", "east/262", "chill/216", "games/240",
                                 "gamesWest/212", "games/212"}),
                      {{232, 212}, {232, 208}})},
        {"idle 3 to the entry", RouteLocation::idle(3), RouteLocation::entry(),
         concatenated(
             concatenated({{232, 212}}, waypoints({"games/212", "gamesWest/212", "games/240", "chill/216",
                                                   "east/262", "east/270", "east/286"})),
             {{168, 296}})},
        {"chill overflow to the audience", RouteLocation::overflow(OverflowZone::chill),
         RouteLocation::audience(),
         concatenated(concatenated({{72, 262}},
                                   waypoints({"chill/114", "east/262", "aisleSouth/168", "aisleNorth/168",
                                              "aisleNorth/136", "aisleNorth/88", "aisleNorth/72", "door"})),
                      {{72, 70}, {90, 70}, {90, 52}})},
        {"from desk 6", RouteLocation::desk(6), RouteLocation::idle(0), {}},
        {"to idle 12", RouteLocation::desk(0), RouteLocation::idle(12), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.route(c.from, c.to), c.expected) << c.name;
    }
}

// The walker already stands at (38, 156), so a route holding that point would lead it back to
// where it began.
TEST(OfficeLayoutTests, RouteBetweenNeighbouringDesksDoesNotPassTheStart) {
    const auto route = OfficeLayout::standard().route(RouteLocation::desk(0), RouteLocation::desk(1));
    EXPECT_EQ(std::count(route.begin(), route.end(), LayoutPoint{38, 156}), 0);
}

// A place is recognised by its exact point: half a unit below the desk is already no place. Both
// routes run along y 46 between x 64 and x 266. As the start is left out, the way to the gym
// begins at (64, 46) and the way back at (266, 46).
TEST(OfficeLayoutTests, OwnerPlacesAndRoutes) {
    const auto layout = OfficeLayout::standard();
    EXPECT_EQ(layout.ownerPlace({64, 45}), OwnerPlace::desk);
    EXPECT_EQ(layout.ownerPlace({64, 45.5}), std::nullopt);
    EXPECT_EQ(layout.ownerPlace({266, 78}), OwnerPlace::gym);
    EXPECT_THAT(layout.ownerRoute(OwnerPlace::desk, OwnerPlace::gym),
                ElementsAre(LayoutPoint{64, 46}, LayoutPoint{266, 46}, LayoutPoint{266, 78}));
    EXPECT_THAT(layout.ownerRoute(OwnerPlace::gym, OwnerPlace::desk),
                ElementsAre(LayoutPoint{266, 46}, LayoutPoint{64, 46}, LayoutPoint{64, 45}));
    EXPECT_TRUE(layout.ownerRoute(OwnerPlace::gym, OwnerPlace::gym).empty());
}

// One running index covers three groups: 0 and 1 are the couch seats, 2 and 3 the gym spots, and
// from 4 on come places in a row 14 apart, 246 and then 260. The couch and gym places carry a
// depth bias of 5, the row none.
TEST(OfficeLayoutTests, RestSpotsRunOverCouchGymAndTheRow) {
    const auto layout = OfficeLayout::standard();
    const std::vector<std::tuple<int, LayoutPoint, double>> cases = {
        {0, {139, 75}, 5},   {1, {153, 75}, 5}, {2, {242, 36}, 5},
        {3, {268.5, 36}, 5}, {4, {246, 40}, 0}, {5, {260, 40}, 0},
    };
    for (const auto& [index, point, bias] : cases) {
        EXPECT_EQ(layout.restSpot(index), point) << index;
        EXPECT_EQ(layout.restSpotZBias(index), bias) << index;
    }
    // With both seat lists empty the row begins at index 0, which now gives the point that index 4
    // gave before. The groups' offsets therefore follow the list sizes and are not fixed numbers.
    OfficeLayout bare;
    bare.couchSeats.clear();
    bare.gymSpots.clear();
    EXPECT_EQ(bare.restSpot(0), (LayoutPoint{246, 40}));
}

// Rectangles are x, y, width, height. The last two lanes enclose the owner's route: lane 18 covers
// x 56 to 274 and y 42 to 50 around the line y 46, and lane 19 covers x 258 to 274 and y 46 to 82
// down to the gym at (266, 78).
TEST(OfficeLayoutTests, WalkLanesFollowTheLayoutFields) {
    const auto lanes = OfficeLayout::standard().walkLanes();
    ASSERT_EQ(lanes.size(), 20U);
    EXPECT_EQ(lanes[0], (LayoutRect{63, 70, 16, 42}));
    EXPECT_EQ(lanes[1], (LayoutRect{63, 66, 35, 14}));
    EXPECT_EQ(lanes[2], (LayoutRect{82, 48, 16, 22}));
    EXPECT_EQ(lanes[18], (LayoutRect{56, 42, 218, 8}));
    EXPECT_EQ(lanes[19], (LayoutRect{258, 46, 16, 36}));
}

// A prop blocks when its anchor's y is within the lane, lower edge included, and its width,
// centred on the anchor, overlaps the lane by at least 4. At x 30 a width of 8 covers 26 to 34 and
// reaches 4 into a lane that starts at 30; at 29.5 it reaches 3.5. Flat props, the door and props
// without a known width do not block.
TEST(OfficeLayoutTests, WalkLaneBlockersAtTheLaneBoundaries) {
    const auto layout = OfficeLayout::standard();
    struct Case {
        const char* name;
        PropPlacement prop;
        std::map<std::string, double> widths;
        bool blocks;
    };
    // The door gets the same width as the box, so its case differs from the first one by name
    // alone.
    const std::map<std::string, double> ten{{"office/box", 10}, {"office/door", 10}};
    const std::map<std::string, double> eight{{"office/box", 8}};
    const std::vector<Case> cases = {
        {"width 10 on the lower edge of lane 5", {"office/box", {100, 150}}, ten, true},
        {"width 10 just past lane 5", {"office/box", {100, 150.5}}, ten, false},
        {"flat", {"office/box", {100, 150}, true}, ten, false},
        {"the door", {"office/door", {100, 150}}, ten, false},
        {"width 8 overlapping by exactly 4", {"office/box", {30, 146}}, eight, true},
        {"width 8 overlapping by 3.5", {"office/box", {29.5, 146}}, eight, false},
        {"unknown width", {"office/box", {100, 146}}, {}, false},
    };
    for (const auto& c : cases) {
        const auto blockers = layout.walkLaneBlockers(c.widths, {c.prop});
        EXPECT_EQ(blockers.size(), c.blocks ? 1U : 0U) << c.name;
    }
}

// Coordinates are written with one decimal, whole numbers too, and the props keep the order in
// which they were passed.
TEST(OfficeLayoutTests, BlockingErrorNamesEachPropAndItsAnchor) {
    const OfficeLayoutError error({{"office/box", {100, 150}}, {"office/plant", {46.5, 146}}});
    EXPECT_STREQ(error.what(),
                 "furniture blocks a walk lane: office/box at (100.0, 150.0), office/plant at (46.5, 146.0)");
    EXPECT_EQ(error.blockingProps().size(), 2U);
}

// Rows 2 to 6 are carpet, whose number is twice the row's parity plus the column's parity: column
// 3, row 3 gives 2 + 1 = 3, and column 4, row 6 gives 0. Row 7 is the threshold with its own entry
// tiles, column 0 has edge tiles from there down, and row 1 or a column outside 0 to 17 has no
// tile.
TEST(OfficeLayoutTests, FloorTilesByRowBand) {
    const auto layout = OfficeLayout::standard();
    const std::vector<std::tuple<int, int, std::optional<std::string>>> cases = {
        {0, 1, std::nullopt},
        {18, 8, std::nullopt},
        {-1, 8, std::nullopt},
        {17, 17, "floor/lounge"},
        {3, 2, "floor/carpet-1"},
        {3, 3, "floor/carpet-3"},
        {4, 6, "floor/carpet-0"},
        {2, 5, "floor/carpet-2"},
        {12, 7, "floor/lounge"},
        {13, 7, "floor/lounge-entry"},
        {0, 7, "floor/workspace-entry-edge"},
        {5, 7, "floor/workspace-entry"},
        {0, 8, "floor/workspace-edge"},
        {11, 14, "floor/workspace"},
        {12, 14, "floor/lounge"},
        {0, 15, "floor/lounge-edge"},
        {1, 16, "floor/lounge"},
    };
    for (const auto& [column, row, expected] : cases) {
        EXPECT_EQ(layout.floorTile(column, row), expected) << column << "," << row;
    }
}

// The extents are left, right, up and down from the feet. Across, 64.67 to 83.33 touches columns 4
// and 5 of 16 units each; down, 254.33 to 281 touches rows 15 to 17. That makes three rows of two
// tiles.
TEST(OfficeLayoutTests, FloorPatchOfThePortraitSpot) {
    const auto patch = OfficeLayout::standard().floorPatch({74, 279}, 28.0 / 3, 28.0 / 3, 74.0 / 3, 2);
    EXPECT_EQ(patch.firstColumn, 4);
    EXPECT_EQ(patch.firstRow, 15);
    EXPECT_EQ(patch.tileSize, 16);
    const std::vector<std::string> row{"floor/lounge", "floor/lounge"};
    EXPECT_THAT(patch.tiles, ElementsAre(row, row, row));
}

// The patch covers x -16 to 24 and y 20 to 60, so columns -1 to 1 and rows 1 to 3. The first
// column and row stay as computed, outside the floor; the tile names alone are borrowed from the
// nearest column or row that has some, here column 0 and row 2.
TEST(OfficeLayoutTests, FloorPatchPastTheRoomEdgeRepeatsTheEdgeTiles) {
    const auto layout = OfficeLayout::standard();
    const auto patch = layout.floorPatch({4, 40}, 20, 20, 20, 20);
    EXPECT_EQ(patch.firstColumn, -1);
    EXPECT_EQ(patch.firstRow, 1);
    ASSERT_EQ(patch.tiles.size(), 3U);
    for (const auto& names : patch.tiles) {
        ASSERT_EQ(names.size(), 3U);
        EXPECT_EQ(names[0], names[1]);
    }
    EXPECT_EQ(patch.tiles[0], patch.tiles[1]);
    EXPECT_THAT(patch.tiles[1], ElementsAre("floor/carpet-0", "floor/carpet-0", "floor/carpet-1"));
    EXPECT_THAT(patch.tiles[2], ElementsAre("floor/carpet-2", "floor/carpet-2", "floor/carpet-3"));
}

// Feet a quarter unit apart cover the same tiles, yet the patches are unequal, because the floor
// sits differently under the figure. Comparing the tiles alone would miss that move.
TEST(OfficeLayoutTests, FloorPatchesCompareTheirFeet) {
    const auto layout = OfficeLayout::standard();
    EXPECT_EQ(layout.floorPatch({74, 279}, 4, 4, 4, 2), layout.floorPatch({74, 279}, 4, 4, 4, 2));
    const auto moved = layout.floorPatch({74.25, 279}, 4, 4, 4, 2);
    EXPECT_NE(layout.floorPatch({74, 279}, 4, 4, 4, 2), moved);
    EXPECT_EQ(layout.floorPatch({74, 279}, 4, 4, 4, 2).tiles, moved.tiles);
}

// Each edge on this path must keep x or y, since motion::walkSteps would walk a diagonal one as an
// L and leave the line. A path from a node to itself holds that one node, whereas an unknown name
// gives an empty path.
TEST(WalkingGraphTests, EveryEdgeIsAxisParallelAndPathsAreSymmetric) {
    const auto& graph = WalkingGraph::shared();
    const auto path = graph.path("door", "diner/15");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), "door");
    EXPECT_EQ(path.back(), "diner/15");
    for (std::size_t i = 1; i < path.size(); ++i) {
        const auto a = *graph.position(path[i - 1]);
        const auto b = *graph.position(path[i]);
        EXPECT_TRUE(a.x == b.x || a.y == b.y) << path[i - 1] << " " << path[i];
    }
    auto back = graph.path("diner/15", "door");
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, path);
    EXPECT_THAT(graph.path("door", "door"), ElementsAre("door"));
    EXPECT_TRUE(graph.path("door", "nowhere").empty());
}

}  // namespace
}  // namespace glim::scene
