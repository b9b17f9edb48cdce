/*
 * Gives an attention rank its word and picks the closed periods' records the reader may show,
 * leaving their order to sortedHandoffs.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffOrder.hpp"

#include "Tinyquarter/Handoff/HandoffText.hpp"

namespace glim::app::handoffs {

std::string kindWord(int rank) {
    switch (rank) {
        case 0:
            return "Needs you";
        case 1:
            return "Report ready";
        case 2:
            return "No handoff";
        default:
            return "Writing…";
    }
}

std::vector<AwayHandoff> visible(const AwayHandoffSnapshot& snapshot, const Visibility& visibility) {
    // Each flag alone is enough to empty the list; otherwise records of open periods stay out.
    if (visibility.focusedApproval || visibility.ownerAway || visibility.deferred) return {};
    return sortedHandoffs(snapshot.closedRecords());
}

}  // namespace glim::app::handoffs
