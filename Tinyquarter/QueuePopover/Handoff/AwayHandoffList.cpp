/*
 * Flattens the inputs into drawable lines, the held-back block first and the records after it. The
 * two are independent, so deferring does not suppress records that are passed as well.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffList.hpp"

namespace glim::app::handoffs {

std::vector<ListLine> overviewLines(const ListInputs& inputs) {
    std::vector<ListLine> lines;
    if (inputs.deferred) {
        if (inputs.handoffs != nullptr) {
            const auto returned = inputs.handoffs->returnedRecords();
            if (!returned.empty() && returned.front().episodeClosedAt)
                lines.emplace_back(ReturnedLine{*returned.front().episodeClosedAt});
        }
        // Added even when no return date was found.
        lines.emplace_back(ViewEarlierLine{});
    }
    if (inputs.records == nullptr || inputs.records->empty()) return lines;
    const auto& records = *inputs.records;
    // Comparing the ends suffices only while a period's records lie together. Periods A, A, B get
    // "Returned" lines before the first and third records; A, A gets none.
    const bool singlePeriod = records.front().episodeID == records.back().episodeID;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const AwayHandoff& record = records[index];
        const bool startsPeriod = index == 0 || records[index - 1].episodeID != record.episodeID;
        if (!singlePeriod && startsPeriod && record.episodeClosedAt)
            lines.emplace_back(ReturnedLine{*record.episodeClosedAt});
        lines.emplace_back(RecordLine{record, !inputs.readerCollapsed && index == inputs.selectedIndex});
    }
    return lines;
}

}  // namespace glim::app::handoffs
