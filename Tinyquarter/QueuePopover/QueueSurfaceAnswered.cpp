/*
 * Builds the answered section, a header with a summary label and an optional history view below
 * it, and fills it from the last snapshot. The widgets are added hidden, and renderAnswered
 * decides on each pass which of them show. The collapse flag and the chosen period are kept in the
 * user defaults, not in members, so a click or a period change writes there and asks for a
 * refresh.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "GlimSystem/Time/TimeZone.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/AnsweredSummary.hpp"
#include "Tinyquarter/QueuePopover/SectionHeaderView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace glim::app {
namespace {

constexpr const char* answeredCollapsedKey = "PopoverSection.answered.collapsed";

}  // namespace

bool QueueSurfaceController::answeredCollapsed() const {
    // Collapsed until the owner opens it once.
    return !setup_.defaults || setup_.defaults->flag(answeredCollapsedKey).value_or(true);
}

void QueueSurfaceController::addAnsweredSection() {
    answeredSummary_ = new TextLabel("", {.points = 10, .monospaced = true, .colour = &palette::secondaryLabel()});
    answeredSummary_->setObjectName(QStringLiteral("answeredSummary"));
    if (setup_.answeredHistory) answeredSection_ = setup_.answeredHistory();
    const bool expandable = static_cast<bool>(answeredSection_);
    // Without a history view the header stays collapsed and cannot expand, whatever flag is
    // stored.
    answeredHeader_ = new SectionHeaderView("ANSWERED", answeredSummary_, !expandable || answeredCollapsed(), expandable,
                                            [this] {
                                                if (!setup_.defaults) return;
                                                // With nothing stored the section counts as
                                                // collapsed, so the first click stores false and
                                                // opens it.
                                                setup_.defaults->setFlag(answeredCollapsedKey, !answeredCollapsed());
                                                scheduleRefresh();
                                            });
    answeredHeader_->setObjectName(QStringLiteral("answeredHeader"));
    answeredHeader_->hide();
    sections_->addWidget(answeredHeader_);
    if (!answeredSection_) return;
    answeredSection_->widget()->setObjectName(QStringLiteral("answeredSection"));
    answeredSection_->widget()->hide();
    // The QPointer reads null once the controller is destroyed, so a late period change does
    // nothing.
    answeredSection_->onPeriodChanged = [guard = QPointer<QueueSurfaceController>(this)](OutcomePeriod period) {
        if (!guard) return;
        if (guard->setup_.defaults) guard->setup_.defaults->setText(answeredPeriodKey, std::string(toString(period)));
        guard->scheduleRefresh();
    };
    sections_->addWidget(answeredSection_->widget());
}

void QueueSurfaceController::renderAnswered() {
    // The header is null until addAnsweredSection has run.
    if (!answeredHeader_) return;
    const bool shown = setup_.content == SurfaceContent::queue && snapshot_ &&
                       answeredHistoryShown(*snapshot_->outcomeHistory);
    const bool collapsed = !answeredSection_ || answeredCollapsed();
    answeredHeader_->setVisible(shown);
    answeredHeader_->setCollapsed(collapsed);
    // The summary stands in for the history: when shown, exactly one of the two is visible.
    answeredSummary_->setVisible(shown && collapsed);
    if (answeredSection_) answeredSection_->widget()->setVisible(shown && !collapsed);
    // Visibility is set before this return so that a section with nothing to show gets hidden;
    // past it, snapshot_ is known to hold a value.
    if (!shown) return;
    const OutcomePeriod period =
        answeredPeriod(setup_.defaults ? setup_.defaults->text(answeredPeriodKey) : std::nullopt);
    const OutcomeSummary summary = OutcomeSummary::make(period, snapshot_->generatedAt, TimeZone::current(),
                                                        snapshot_->outcomeHistory->records);
    answeredSummary_->setText(answeredSummaryText(summary));
    answeredSummary_->setToolTipText(answeredSummaryTooltip(period));
    // A collapsed history is not updated; it catches up on the first render that finds it open.
    if (answeredSection_ && !collapsed) answeredSection_->update(*snapshot_, period, summary);
}

}  // namespace glim::app
