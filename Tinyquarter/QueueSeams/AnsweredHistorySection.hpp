#pragma once

#include "GlimCore/History/OutcomePeriod.hpp"
#include "GlimCore/History/OutcomeSummary.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <functional>
#include <memory>

class QWidget;

namespace glim::app {

// The answered history under the popover's "ANSWERED" header: the period's outcomes and the
// choice of period.
class AnsweredHistorySection {
public:
    virtual ~AnsweredHistorySection() = default;

    // The view the list holds; the list owns it from then on.
    virtual QWidget* widget() = 0;
    virtual void update(const Snapshot& snapshot, OutcomePeriod period, const OutcomeSummary& summary) = 0;
    // Between snapshots only the line about the requests waiting now moves on.
    virtual void refreshWaiting(Date now) = 0;

    // Set by the queue surface: the owner chose another period.
    std::function<void(OutcomePeriod)> onPeriodChanged;
};

using AnsweredHistorySectionFactory = std::function<std::unique_ptr<AnsweredHistorySection>()>;

}  // namespace glim::app
