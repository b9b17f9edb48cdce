#pragma once

#include "GlimCore/Model/PendingRequest.hpp"
#include "Tinyquarter/QueueSeams/AnsweredHistorySection.hpp"

#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class SegmentedControl;
class TextLabel;

// The popover's answered history for one period: the median wait, how each request ended, what
// waits now and the first recent requests. It keeps nothing but the period and the requests of
// the last snapshot; its owner rebuilds it on every snapshot and after a change of period.
class AnsweredHistoryView final : public QWidget, public AnsweredHistorySection {
public:
    explicit AnsweredHistoryView(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void update(const Snapshot& snapshot, OutcomePeriod period, const OutcomeSummary& summary) override;
    void refreshWaiting(Date now) override;

    OutcomePeriod period() const { return period_; }
    SegmentedControl& periodControl() const { return *periodControl_; }
    TextLabel& waitingLabel() const { return *waitingLabel_; }

private:
    void clear();
    void addFullWidth(QWidget* view);
    void addHeadline(const OutcomeSummary& summary);
    void addOutcomeLines(const OutcomeSummary& summary);
    void addUnobserved(const OutcomeHistorySnapshot& history);
    void addRecent(const OutcomeSummary& summary);

    OutcomePeriod period_ = OutcomePeriod::week;
    std::vector<PendingRequest> waiting_;
    QVBoxLayout* stack_ = nullptr;
    SegmentedControl* periodControl_ = nullptr;
    TextLabel* waitingLabel_ = nullptr;
};

}  // namespace glim::app
