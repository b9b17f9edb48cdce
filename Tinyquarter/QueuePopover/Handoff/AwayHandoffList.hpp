#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <cstddef>
#include <variant>
#include <vector>

// The popover's "WHILE YOU WERE AWAY" list, as lines for the queue list to draw.
namespace glim::app::handoffs {

struct ReturnedLine {
    Date returnedAt;  // "Returned " and the date

    bool operator==(const ReturnedLine&) const = default;
};

struct RecordLine {
    AwayHandoff record;
    bool selected = false;

    bool operator==(const RecordLine&) const = default;
};

// The button that shows a held-back period again.
struct ViewEarlierLine {
    bool operator==(const ViewEarlierLine&) const = default;
};

using ListLine = std::variant<ReturnedLine, RecordLine, ViewEarlierLine>;

struct ListInputs {
    const std::vector<AwayHandoff>* records = nullptr;  // in reader order
    std::size_t selectedIndex = 0;
    bool deferred = false;
    bool readerCollapsed = false;  // rows are then drawn unselected
    const AwayHandoffSnapshot* handoffs = nullptr;
};

// Held back: the latest return and the button. Otherwise one row per record, each period's
// first row after its "Returned" line when more than one period is listed.
std::vector<ListLine> overviewLines(const ListInputs& inputs);

}  // namespace glim::app::handoffs
