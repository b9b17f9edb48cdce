#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimSystem/Identity/UUID.hpp"

namespace glim {

// Whether `a` comes before `b` among the published records: within an episode the oldest report
// first; otherwise the later closing time first, an open episode counting as closing last.
bool snapshotOrder(const AwayHandoff& a, const AwayHandoff& b);

// What the away hand-off store publishes.
struct AwayHandoffSnapshot {
    std::vector<AwayHandoff> records{};  // in snapshotOrder
    std::optional<UUID> activeEpisodeID{};
    std::optional<Date> readThrough{};  // as the document keeps it

    // A stable sort of the stored records, so equal ones keep their stored order.
    static AwayHandoffSnapshot make(std::vector<AwayHandoff> stored, std::optional<UUID> activeEpisodeID,
                                    std::optional<Date> readThrough = std::nullopt);

    std::size_t count() const { return records.size(); }
    // Records of closed episodes.
    std::vector<AwayHandoff> closedRecords() const;
    // The episode closed last; among equal closing times the first in snapshot order.
    std::optional<UUID> latestClosedEpisodeID() const;
    // The reports of the owner's most recent return.
    std::vector<AwayHandoff> returnedRecords() const;

    bool operator==(const AwayHandoffSnapshot&) const = default;
};

}  // namespace glim
