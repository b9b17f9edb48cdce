/*
 * Picks the record to show after the list changed, by looking the selected ID up in both the old
 * and the new list.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffSelection.hpp"

#include <algorithm>

namespace glim::app::handoffs {

namespace {

template <class Match>
std::optional<std::size_t> firstIndex(const std::vector<AwayHandoff>& records, Match match) {
    for (std::size_t index = 0; index < records.size(); ++index)
        if (match(records[index])) return index;
    return std::nullopt;
}

}  // namespace

std::size_t selectionIndex(const std::vector<AwayHandoff>& previous, const std::optional<UUID>& selected,
                           const std::vector<AwayHandoff>& records) {
    const auto isSelected = [&](const AwayHandoff& record) { return selected && record.id == *selected; };
    const auto was = firstIndex(previous, isSelected);
    if (const auto now = firstIndex(records, isSelected)) return *now;
    // The clamp relies on records having at least one entry, as size() - 1 would wrap on none.
    const std::size_t at = std::min(was.value_or(0), records.size() - 1);
    if (!was) return at;
    const UUID& period = previous[*was].episodeID;
    if (records[at].episodeID == period) return at;
    // Old periods A, A, B with index 1 selected and new periods A, B: position 1 is now B, so the
    // backward scan returns 0, the last A.
    for (std::size_t index = records.size(); index-- > 0;)
        if (records[index].episodeID == period) return index;
    return at;
}

}  // namespace glim::app::handoffs
