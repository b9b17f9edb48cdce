#pragma once

#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"

namespace glim::app {

// What the detail rail beside the list is asked to show.
enum class DetailMode { away, session, usage };

// What the rail shows, if anything.
enum class RailContent { none, handoffs, session, usage };

inline constexpr int railGap = 12;
// The session detail's width. The reader, 640 wide where there is room, still reads at it.
inline constexpr int narrowestRailWidth = 480;
// The least a detached detail narrows to beside a surface that leaves no more room on either side
// (a popover in the middle of a 1280-wide screen leaves 478); it still reads there, wrapped.
inline constexpr int smallestDetachedRailWidth = 320;

struct DetailRailInputs {
    SurfacePresentation presentation = SurfacePresentation::popover;
    DetailMode mode = DetailMode::away;
    // The HUD shows its rail only once the owner asked for it.
    bool hudDetailRequested = false;
    bool hasRecords = false;
    // A session is pinned and has a card.
    bool hasSessionCard = false;
    bool usageAvailable = false;
    bool readerCollapsed = false;

    bool operator==(const DetailRailInputs&) const = default;
};

struct DetailRail {
    // The popover falls back to the mode it has content for.
    DetailMode mode = DetailMode::away;
    RailContent content = RailContent::none;
    // The popover's switch between the reader and the session.
    bool modeControl = false;
    int width = 480;

    bool visible() const { return content != RailContent::none; }
    bool operator==(const DetailRail&) const = default;
};

DetailRail detailRail(const DetailRailInputs& inputs);

}  // namespace glim::app
