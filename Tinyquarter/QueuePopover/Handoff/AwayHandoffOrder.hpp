#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"

#include <string>
#include <vector>

// Which away hand-offs the reader shows, and in which order.
namespace glim::app::handoffs {

// The word of an attention rank (HandoffText::attentionRank): "Needs you", "Report ready", "No handoff",
// "Writing…".
std::string kindWord(int rank);

struct Visibility {
    bool ownerAway = false;
    bool deferred = false;         // the reader holds back an earlier period
    bool focusedApproval = false;  // the surface shows one approval only
};

// The records of closed periods in reader order; none while the owner is away, a period is
// held back or the surface shows one approval.
std::vector<AwayHandoff> visible(const AwayHandoffSnapshot& snapshot, const Visibility& visibility);

}  // namespace glim::app::handoffs
