#pragma once

#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/QueueSeams/AnsweredHistorySection.hpp"

#include <functional>
#include <memory>

class QVBoxLayout;

namespace glim::app {

class SectionHeaderView;
class TextLabel;

// The popover's "ANSWERED" section: its header with the period's summary and, where the program
// offers one, the answered history below it, folded until the owner opens it once. The period
// and the fold are kept in the defaults; without them the section stays folded.
class QueueAnsweredSection {
public:
    // Adds the header, and the history `history` makes, hidden, to `sections`. `changed` asks
    // the surface to render again once the owner folded or opened it or chose another period.
    QueueAnsweredSection(QVBoxLayout& sections, desktop::UserDefaults* defaults,
                         const AnsweredHistorySectionFactory& history, std::function<void()> changed);

    // Shown while `snapshot` has answers to sum up; hidden before the first snapshot.
    void render(const Snapshot* snapshot);
    // Between snapshots the open history's line about the requests waiting now moves on.
    void refreshWaiting(Date now);

private:
    desktop::UserDefaults* defaults_;
    TextLabel* summary_;
    SectionHeaderView* header_;
    std::unique_ptr<AnsweredHistorySection> history_;
};

}  // namespace glim::app
