/*
 * Works out the rail's mode, content and width from its inputs alone, keeping no state, so equal
 * inputs give equal rails. The HUD shows the mode it was asked for or nothing, while the popover
 * may switch to a mode it has content for.
 */
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"

namespace glim::app {
namespace {

RailContent contentFor(DetailMode mode) {
    switch (mode) {
        case DetailMode::away:
            return RailContent::handoffs;
        case DetailMode::session:
            return RailContent::session;
        case DetailMode::usage:
            return RailContent::usage;
    }
    return RailContent::none;
}

}  // namespace

DetailRail detailRail(const DetailRailInputs& inputs) {
    DetailRail rail{.mode = inputs.mode};
    if (inputs.presentation == SurfacePresentation::hud) {
        const bool available = (inputs.mode == DetailMode::away && inputs.hasRecords) ||
                               (inputs.mode == DetailMode::session && inputs.hasSessionCard) ||
                               (inputs.mode == DetailMode::usage && inputs.usageAvailable);
        if (inputs.hudDetailRequested && available) rail.content = contentFor(inputs.mode);
    } else {
        // A reader with nothing to show, or closed, leaves the rail to the pinned session.
        if (rail.mode == DetailMode::away && (!inputs.hasRecords || inputs.readerCollapsed) &&
            inputs.hasSessionCard)
            rail.mode = DetailMode::session;
        // Cannot undo the switch above, which needs a session card where this one needs none. Away
        // with records, a collapsed reader and a card ends as session; without the card it stays
        // away and the rail is empty.
        if (rail.mode == DetailMode::session && !inputs.hasSessionCard && inputs.hasRecords)
            rail.mode = DetailMode::away;
        if (rail.mode == DetailMode::away && inputs.hasRecords && !inputs.readerCollapsed) {
            rail.content = RailContent::handoffs;
        } else if (rail.mode == DetailMode::session && inputs.hasSessionCard) {
            rail.content = RailContent::session;
        }
        // Holds with the reader collapsed too, so the switch can bring it back.
        rail.modeControl = inputs.hasRecords && inputs.hasSessionCard;
    }
    rail.width = rail.content == RailContent::handoffs ? 640 : narrowestRailWidth;
    return rail;
}

}  // namespace glim::app
