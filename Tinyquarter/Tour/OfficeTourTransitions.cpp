/*
 * Maps a step and an input to the next move without touching a window or keeping state. tourMove
 * dispatches on the input, while advance and hudKey hold the routes that several inputs share. A
 * default TourMove has kind none, which means that the input has no effect at that step.
 */
#include "Tinyquarter/Tour/OfficeTourTransitions.hpp"

namespace glim::app {

namespace {

using Step = OfficeTourStep;

// The edge is only a filler here, as it has meaning for tuck moves alone.
TourMove show(Step step) {
    return {TourMove::Kind::show, step, std::nullopt, FloatingPanelTuckEdge::right, {}};
}

TourMove advance(Step step, std::optional<FloatingStripPosition> home) {
    switch (step) {
        case Step::move:
            return {TourMove::Kind::show,
                    Step::tuck,
                    FloatingStripPosition::bottomRight,
                    FloatingPanelTuckEdge::right,
                    {}};
        case Step::tuck: {
            // An empty home equals neither left position, so it tucks right; topLeft and
            // bottomLeft tuck left. The step in this move, restore, is the one that follows the
            // tuck.
            const bool left =
                home == FloatingStripPosition::topLeft || home == FloatingStripPosition::bottomLeft;
            return {TourMove::Kind::tuck,
                    Step::restore,
                    std::nullopt,
                    left ? FloatingPanelTuckEdge::left : FloatingPanelTuckEdge::right,
                    {}};
        }
        case Step::restore:
            return show(Step::agent);
        case Step::agent:
            return show(Step::request);
        case Step::hideOffice:
            return show(Step::openHUD);
        case Step::openHUD:
            return show(Step::hudRequest);
        case Step::closeHUD:
            return show(Step::showOffice);
        case Step::showOffice:
            return show(Step::goodbye);
        // The request steps go forward only through approved or denied, and goodbye has no
        // successor.
        case Step::request:
        case Step::hudRequest:
        case Step::goodbye:
            return {};
    }
    return {};
}

TourMove hudKey(Step step, std::optional<FloatingStripPosition> home) {
    switch (step) {
        case Step::openHUD:
        case Step::closeHUD:
            return advance(step, home);
        // Closing the HUD before answering goes back to the offer to open it, so the request can't
        // be skipped. From showOffice the key reopens the HUD at closeHUD.
        case Step::hudRequest:
            return show(Step::openHUD);
        case Step::showOffice:
            return show(Step::closeHUD);
        default:
            return {};
    }
}

}  // namespace

TourMove tourMove(Step step, TourInput input, std::optional<FloatingStripPosition> home) {
    switch (input) {
        case TourInput::advance:
            return advance(step, home);
        case TourInput::officeKey:
            if (step == Step::hideOffice || step == Step::showOffice) return advance(step, home);
            // The room is already hidden at openHUD, so the office key shows it again by going
            // back one step.
            if (step == Step::openHUD) return show(Step::hideOffice);
            return {};
        case TourInput::hudKey:
            return hudKey(step, home);
        case TourInput::escape:
            // These tests must precede the general finish: Escape at hudRequest returns to
            // openHUD, at closeHUD it goes on to showOffice, and at request it returns to agent.
            if (usesPracticeHUD(step)) return hudKey(step, home);
            if (step == Step::request) return show(Step::agent);
            return {TourMove::Kind::finish, step, std::nullopt, FloatingPanelTuckEdge::right, {}};
        case TourInput::approved:
        case TourInput::denied: {
            // A decision that arrives at any other step is ignored. Approving and denying lead to
            // the same step and differ only in reply.
            if (step != Step::request && step != Step::hudRequest) return {};
            TourMove move = show(step == Step::request ? Step::hideOffice : Step::closeHUD);
            move.reply = input == TourInput::approved ? "approved" : "denied";
            return move;
        }
    }
    return {};
}

}  // namespace glim::app
