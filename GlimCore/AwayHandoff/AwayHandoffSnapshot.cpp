/*
 * Orders the stored records for publishing and picks out those of closed episodes. make sorts
 * once, and the queries then filter the sorted list without sorting again, so their results keep
 * snapshot order. returnedRecords builds on latestClosedEpisodeID.
 */
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"

#include <algorithm>
#include <limits>

namespace glim {
namespace {

// Infinity puts an open episode before any closed one: closing times 100, 200 and none come out as
// none, 200, 100.
double closingTime(const AwayHandoff& record) {
    return record.episodeClosedAt ? record.episodeClosedAt->secondsSinceReferenceDate
                                  : std::numeric_limits<double>::infinity();
}

}  // namespace

bool snapshotOrder(const AwayHandoff& a, const AwayHandoff& b) {
    if (a.episodeID == b.episodeID) return a.completedAt < b.completedAt;
    return closingTime(a) > closingTime(b);
}

AwayHandoffSnapshot AwayHandoffSnapshot::make(std::vector<AwayHandoff> stored,
                                              std::optional<UUID> activeEpisodeID,
                                              std::optional<Date> readThrough) {
    // Records are stored mostly in this order already; a stable sort of a sorted range still moves
    // every record twice, which was most of what a save cost beside its write.
    if (!std::is_sorted(stored.begin(), stored.end(), snapshotOrder))
        std::stable_sort(stored.begin(), stored.end(), snapshotOrder);
    return {std::move(stored), activeEpisodeID, readThrough};
}

// Leaves out the records of an episode still open, whatever their state.
std::vector<AwayHandoff> AwayHandoffSnapshot::closedRecords() const {
    std::vector<AwayHandoff> closed;
    std::copy_if(records.begin(), records.end(), std::back_inserter(closed),
                 [](const AwayHandoff& record) { return record.episodeClosedAt.has_value(); });
    return closed;
}

std::optional<UUID> AwayHandoffSnapshot::latestClosedEpisodeID() const {
    const AwayHandoff* latest = nullptr;
    for (const AwayHandoff& record : records) {
        if (!record.episodeClosedAt) continue;
        // Strictly later, so the first record met keeps its place on equal times. Both
        // dereferences hold because records without a closing time were skipped above.
        if (!latest || *record.episodeClosedAt > *latest->episodeClosedAt) latest = &record;
    }
    if (!latest) return std::nullopt;
    return latest->episodeID;
}

std::vector<AwayHandoff> AwayHandoffSnapshot::returnedRecords() const {
    const std::optional<UUID> episode = latestClosedEpisodeID();
    std::vector<AwayHandoff> returned;
    // No episode has closed yet: the result is empty, and the id below must not be read.
    if (!episode) return returned;
    std::copy_if(records.begin(), records.end(), std::back_inserter(returned),
                 [&](const AwayHandoff& record) { return record.episodeID == *episode; });
    return returned;
}

}  // namespace glim
