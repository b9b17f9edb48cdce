#pragma once

#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"
#include "Tinyquarter/Tour/OfficeTourStep.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What the user did that may move the tour on.
enum class TourInput { advance, officeKey, hudKey, escape, approved, denied };

// What the tour does about it.
struct TourMove {
    enum class Kind { none, show, tuck, finish };
    Kind kind = Kind::none;
    OfficeTourStep step = OfficeTourStep::move;                 // entered, for show
    std::optional<FloatingStripPosition> home;                  // the office's new home, when it changes
    FloatingPanelTuckEdge edge = FloatingPanelTuckEdge::right;  // for tuck
    std::string reply;                                          // the card's decision, when it was one

    bool operator==(const TourMove&) const = default;
};

// The step machine: from a step, given the office's home, where an input leads.
TourMove tourMove(OfficeTourStep step, TourInput input, std::optional<FloatingStripPosition> home);

}  // namespace glim::app
