#pragma once

#include "GlimScene/Ambience/AmbienceEmitter.hpp"
#include "GlimScene/Layout/FloorPatch.hpp"
#include "GlimScene/Layout/LayoutGeometry.hpp"
#include "GlimScene/Layout/PropPlacement.hpp"
#include "GlimScene/Layout/RouteLocation.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::scene {

// A desk or idle place with the clip shown there.
struct Slot {
    LayoutPoint position;
    std::string frame;

    bool operator==(const Slot&) const = default;
};

// A couch seat or gym spot.
struct RestPlace {
    LayoutPoint position;
    double zBias = 0;

    bool operator==(const RestPlace&) const = default;
};

std::vector<PropPlacement> standardFurniture();

// The one office room: its geometry, places, furniture and walking graph. Every default is the
// standard office. A value; everything here is pure.
struct OfficeLayout {
    LayoutSize roomSize{288, 288};
    int tileSize = 16;
    int wallRows = 2;
    RowRange officeFloorRows{2, 5};
    RowRange dividerRows{5, 7};
    RowRange workspaceRows{7, 15};
    RowRange chillRows{15, 18};
    int diningWallColumn = 12;
    LayoutPoint ownerAnchor{64, 45};
    std::vector<RestPlace> couchSeats{{{139, 75}, 5}, {{153, 75}, 5}};
    std::vector<RestPlace> gymSpots{{{242, 36}, 5}, {{268.5, 36}, 5}};
    LayoutPoint ownerGymSpot{266, 78};
    double ownerLaneY = 46;
    LayoutPoint audienceSpot{90, 52};
    double walkLaneY = 70;
    std::vector<Slot> deskSlots{{{38, 156}, "idle/south"},  {{88, 157}, "idle/south"},
                                {{136, 158}, "idle/south"}, {{38, 192}, "idle/north"},
                                {{88, 192}, "idle/north"},  {{136, 192}, "idle/north"}};
    std::vector<Slot> idleSlots{
        {{239, 140}, "idle/north"}, {{214, 176}, "sit/east"},  {{251, 176}, "sit/east"},
        {{232, 208}, "idle/south"}, {{216, 240}, "idle/east"}, {{255, 266}, "idle/north"},
        {{15, 270}, "sit/east"},    {{114, 270}, "sit/west"},  {{36, 279}, "idle/north"},
        {{55, 279}, "idle/north"},  {{74, 279}, "idle/north"}, {{93, 280}, "idle/north"}};
    LayoutPoint workspaceEntry{168, 296};
    LayoutRect compactCrop{0, 0, 128, 128};
    LayoutRect mediumCrop{0, 0, 192, 224};
    std::vector<PropPlacement> furniture = standardFurniture();
    std::vector<AmbienceEmitter> ambience{{"office/server", AmbienceKind::steam, {-7, -23}},
                                          {"office/chill-mat", AmbienceKind::steam, {-6, -23}},
                                          {"office/water-cooler", AmbienceKind::bubbles, {-1, -19}}};

    static OfficeLayout standard() { return {}; }
    static constexpr LayoutPoint doorAnchor{71, 112};
    static constexpr LayoutPoint workspaceOverflowPoint{72, 118};
    static constexpr LayoutPoint chillOverflowPoint{72, 244};

    int columns() const;
    int rows() const;

    // None for a slot index outside its list.
    std::optional<LayoutPoint> position(const RouteLocation& location) const;
    // The points walked from one place to the other along the aisles, without the start and
    // ending at the destination; empty when the two are equal or no route exists.
    std::vector<LayoutPoint> route(const RouteLocation& from, const RouteLocation& to) const;

    LayoutPoint ownerSpot(OwnerPlace place) const;
    // Only the exact spots count.
    std::optional<OwnerPlace> ownerPlace(LayoutPoint point) const;
    std::vector<LayoutPoint> ownerRoute(OwnerPlace from, OwnerPlace to) const;

    // Couch seats, then gym spots, then a row at y 40 from x 246 on. `index` ≥ 0.
    LayoutPoint restSpot(int index) const;
    double restSpotZBias(int index) const;

    std::vector<LayoutRect> walkLanes() const;
    // The non-flat props other than the door whose picture covers a walk lane by 4 pixels or
    // more at their anchor row; a prop without a width is tested as a point.
    std::vector<PropPlacement> walkLaneBlockers(const std::map<std::string, double>& propWidths) const;
    std::vector<PropPlacement> walkLaneBlockers(const std::map<std::string, double>& propWidths,
                                                const std::vector<PropPlacement>& props) const;

    // The floor tile of a cell, from the row bands alone; none on the walls and outside.
    std::optional<std::string> floorTile(int column, int row) const;
    // Margins are left, right, up and down from the feet, in pixels; callers pass finite values.
    FloorPatch floorPatch(LayoutPoint feet, double left, double right, double up, double down) const;

    bool operator==(const OfficeLayout&) const = default;
};

}  // namespace glim::scene
