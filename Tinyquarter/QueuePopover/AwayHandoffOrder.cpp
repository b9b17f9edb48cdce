/*
 * Decides which handoffs are shown and in what order. visible() returns nothing while any of its
 * three flags is set, and otherwise passes the closed records through sorted().
 */
#include "Tinyquarter/QueuePopover/AwayHandoffOrder.hpp"

#include <algorithm>
#include <limits>

namespace glim::app::handoffs {

// Owed work outranks the state, so a record still being prepared that owes something gets 0, not
// 3. kindWord() words these same numbers, so change both together.
int attentionRank(const AwayHandoff& record) {
    if (!record.owed.isEmpty())
        return 0;
    switch (record.state) {
    case AwayHandoff::State::ready: return 1;
    case AwayHandoff::State::unavailable: return 2;
    case AwayHandoff::State::preparing: break;
    }
    return 3;
}

std::string kindWord(int rank) {
    switch (rank) {
    case 0: return "Needs you";
    case 1: return "Report ready";
    case 2: return "No handoff";
    default: return "Writing…";
    }
}

namespace {

double closedAt(const AwayHandoff& record) {
    // Minus infinity places records without a closing time after those that have one.
    return record.episodeClosedAt ? record.episodeClosedAt->secondsSinceReferenceDate
                                  : -std::numeric_limits<double>::infinity();
}

bool precedes(const AwayHandoff& a, const AwayHandoff& b) {
    if (a.episodeID == b.episodeID) {
        if (attentionRank(a) != attentionRank(b))
            return attentionRank(a) < attentionRank(b);
        return a.completedAt > b.completedAt;
    }
    if (closedAt(a) != closedAt(b))
        return closedAt(a) > closedAt(b);
    // Separates episodes that closed at the same moment; without it their records could mix.
    return a.episodeID.uuidString() < b.episodeID.uuidString();
}

}  // namespace

std::vector<AwayHandoff> sorted(std::vector<AwayHandoff> records) {
    std::stable_sort(records.begin(), records.end(), precedes);
    return records;
}

std::vector<AwayHandoff> visible(const AwayHandoffSnapshot& snapshot, const Visibility& visibility) {
    if (visibility.focusedApproval || visibility.ownerAway || visibility.deferred)
        return {};
    return sorted(snapshot.closedRecords());
}

}  // namespace glim::app::handoffs
