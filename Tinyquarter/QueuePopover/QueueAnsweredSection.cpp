/*
 * Builds a foldable header with a summary line and, if the factory supplies one, a history widget
 * below it, then decides at each render which of them shows. Fold and period live in the user
 * defaults, not in members: a click or a new period is written there and `changed` is called, and
 * the next render reads them back. Summary line and history take turns, so the header carries the
 * summary only while the history is folded.
 */
#include "Tinyquarter/QueuePopover/QueueAnsweredSection.hpp"

#include "GlimSystem/Time/TimeZone.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/AnsweredSummary.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace glim::app {
namespace {

constexpr const char* answeredCollapsedKey = "PopoverSection.answered.collapsed";

// Collapsed until the owner opens it once.
bool storedCollapsed(const desktop::UserDefaults* defaults) {
    // Missing defaults and a flag never written both count as folded; only a stored false opens
    // the section.
    return !defaults || defaults->flag(answeredCollapsedKey).value_or(true);
}

}  // namespace

QueueAnsweredSection::QueueAnsweredSection(QVBoxLayout& sections, desktop::UserDefaults* defaults,
                                           const AnsweredHistorySectionFactory& history,
                                           std::function<void()> changed)
    : defaults_(defaults) {
    summary_ = new TextLabel("", {.points = 10, .monospaced = true, .colour = &palette::secondaryLabel()});
    summary_->setObjectName(QStringLiteral("answeredSummary"));
    if (history) history_ = history();
    const bool expandable = static_cast<bool>(history_);
    // The header outlives the section in a window that adopted the surface: it holds what it needs.
    header_ = new SectionHeaderView("ANSWERED", summary_, !expandable || storedCollapsed(defaults_),
                                    expandable, [defaults, changed] {
                                        if (!defaults) return;
                                        // Flips the stored value, not the header's own state. An
                                        // unset flag reads as true, so the first click stores
                                        // false and unfolds.
                                        defaults->setFlag(answeredCollapsedKey, !storedCollapsed(defaults));
                                        changed();
                                    });
    header_->setObjectName(QStringLiteral("answeredHeader"));
    header_->hide();
    sections.addWidget(header_);
    // With no history there is nothing to unfold, and the header with its summary is the whole
    // section.
    if (!history_) return;
    history_->widget()->setObjectName(QStringLiteral("answeredSection"));
    history_->widget()->hide();
    history_->onPeriodChanged = [defaults, changed = std::move(changed)](OutcomePeriod period) {
        if (defaults) defaults->setText(answeredPeriodKey, std::string(toString(period)));
        changed();
    };
    sections.addWidget(history_->widget());
}

void QueueAnsweredSection::render(const Snapshot* snapshot) {
    const bool shown = snapshot && answeredHistoryShown(*snapshot->outcomeHistory);
    const bool collapsed = !history_ || storedCollapsed(defaults_);
    header_->setVisible(shown);
    header_->setCollapsed(collapsed);
    summary_->setVisible(shown && collapsed);
    if (history_) history_->widget()->setVisible(shown && !collapsed);
    // Past this point `snapshot` is known not to be null, since `shown` requires it.
    if (!shown) return;
    const OutcomePeriod period =
        answeredPeriod(defaults_ ? defaults_->text(answeredPeriodKey) : std::nullopt);
    // Summed up as of the snapshot's own time, not the clock's.
    const OutcomeSummary summary = OutcomeSummary::make(period, snapshot->generatedAt, TimeZone::current(),
                                                        snapshot->outcomeHistory->records);
    summary_->setText(answeredSummaryText(summary));
    summary_->setToolTipText(answeredSummaryTooltip(period));
    // A folded history is not updated; the render that unfolds it brings it up to date with the
    // same summary.
    if (history_ && !collapsed) history_->update(*snapshot, period, summary);
}

void QueueAnsweredSection::refreshWaiting(Date now) {
    // `isHidden` is about the widget's own flag, so an unfolded history is refreshed even while
    // its window is closed.
    if (history_ && !history_->widget()->isHidden()) history_->refreshWaiting(now);
}

}  // namespace glim::app
