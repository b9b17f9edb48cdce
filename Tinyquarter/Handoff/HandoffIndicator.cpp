/*
 * Counts the returned handoffs and those still being prepared, giving no indicator when there are
 * none or their period was read.
 */
#include "Tinyquarter/Handoff/HandoffIndicator.hpp"

#include <algorithm>

namespace glim::app {

std::optional<HandoffIndicator> HandoffIndicator::returned(const AwayHandoffSnapshot& snapshot,
                                                           std::optional<Date> readThrough) {
    HandoffIndicator indicator;
    // An absent optional orders below any date, so the later known mark wins.
    const std::optional<Date> read = std::max(snapshot.readThrough, readThrough);
    for (const AwayHandoff& record : snapshot.returnedRecords()) {
        // One record closed at or before the mark discards the whole count, not just that record.
        if (read && record.episodeClosedAt && *record.episodeClosedAt <= *read) return std::nullopt;
        ++indicator.count;
        if (record.state == AwayHandoff::State::preparing) ++indicator.writing;
    }
    if (indicator.count == 0) return std::nullopt;
    return indicator;
}

std::string HandoffIndicator::summary() const {
    std::string text = count == 1 ? "1 handoff" : std::to_string(count) + " handoffs";
    if (writing > 0) text += " · " + std::to_string(writing) + " writing";
    return text;
}

}  // namespace glim::app
