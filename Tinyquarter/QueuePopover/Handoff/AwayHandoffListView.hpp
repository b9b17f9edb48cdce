#pragma once

#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffList.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

// The popover's "WHILE YOU WERE AWAY" list: a row per hand-off that opens it in the reader, the
// "Returned" line of each away period when several are listed, and the way back to a period
// held back. GUI thread only.
class AwayHandoffListView : public QWidget {
public:
    explicit AwayHandoffListView(QWidget* parent = nullptr);

    void render(const std::vector<handoffs::ListLine>& lines, Date now);

    // With a row's record, or none from "View earlier handoffs ›".
    std::function<void(const std::optional<UUID>&)> onShowHandoff;

private:
    QWidget* makeRow(const handoffs::RecordLine& line, Date now);

    QVBoxLayout* rows_;
};

}  // namespace glim::app
