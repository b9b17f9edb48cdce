/*
 * Builds the answered history as a vertical stack of widgets from one snapshot and one period's
 * summary. The period control and the waiting label are made once and reused; update() discards
 * the other widgets and builds new ones. Within update() the order matters: the headline reads
 * period_, and both the waiting text and the unobserved note read waiting_, so each must be stored
 * before those steps run. Between updates, refreshWaiting() can renew the waiting text with a
 * later time, using the requests kept from the last snapshot. A click on the period control is
 * only reported through onPeriodChanged; period_ itself changes in update().
 */
#include "Tinyquarter/QueuePopover/AnsweredHistoryView.hpp"

#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// What each outcome line says after its count, in the order the lines are listed.
constexpr std::pair<RequestOutcome, const char*> outcomeWords[] = {
    {RequestOutcome::approved, "approved"},
    {RequestOutcome::denied, "denied"},
    {RequestOutcome::answered, "answered"},
    {RequestOutcome::declined, "declined"},
    {RequestOutcome::resolvedElsewhere, "resolved elsewhere"},
    {RequestOutcome::passedThrough, "passed through"},
    {RequestOutcome::timedOut, "timed out"},
    {RequestOutcome::sessionEnded, "session ended"},
    {RequestOutcome::relinquished, "without an observed outcome"},
};

constexpr const char* footerText =
    "Headlines and timings only, kept on this computer for up to 30 days (newest 50,000 records). Commands "
    "and "
    "diffs are not stored. Earlier versions are not counted.";

// Wrapping at words over as many lines as the text needs, unless it is a single line.
TextLabel* label(const std::string& text, double points, QFont::Weight weight, const Colour& colour,
                 const char* name = nullptr, int lineCap = 0) {
    // Made without a parent: the layout it is later added to gives it one, and with that an owner
    // that deletes it.
    auto* view = new TextLabel(
        text, {.points = points, .weight = weight, .colour = &colour, .lines = {.lineCap = lineCap}});
    if (name) view->setObjectName(QString::fromLatin1(name));
    return view;
}

// Leading-aligned, or each view as wide as the column.
QWidget* column(const std::vector<QWidget*>& views, bool leading = true) {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget* each : views) layout->addWidget(each, 0, leading ? Qt::AlignLeft : Qt::Alignment());
    return view;
}

// An empty word comes back unchanged. The cast is needed because toupper is undefined for a
// negative char, which a byte outside ASCII can be.
std::string capitalised(std::string_view word) {
    std::string text(word);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Joins outcome, route, the owner's status if there is one, and the harness name with middle dots.
// The calls of label() with one argument reach the overloads for the enums, not the widget maker
// above, which needs at least four.
std::string detailLine(const CompletedRequest& record) {
    std::string text = std::string(label(record.outcome)) + " · " + std::string(label(record.route));
    if (record.ownerStatus) text += " · " + capitalised(toString(*record.ownerStatus));
    return text + " · " + record.request.harnessName;
}

}  // namespace

AnsweredHistoryView::AnsweredHistoryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("answeredHistory"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(8);
    std::vector<std::string> titles;
    // The titles follow the order of allOutcomePeriods, so a segment's number is also the index of
    // its period. The callback below and update() both rely on this.
    for (OutcomePeriod each : allOutcomePeriods) titles.emplace_back(glim::label(each));
    periodControl_ = new SegmentedControl(titles, "Answered history period", this);
    periodControl_->setObjectName(QStringLiteral("answered-period"));
    QFont small = periodControl_->font();
    small.setPointSizeF(10.5);
    periodControl_->setFont(small);
    periodControl_->onChange = [this](int segment) {
        // A segment number outside the list, such as -1, is dropped before it can be used as an
        // index.
        if (segment < 0 || segment >= static_cast<int>(allOutcomePeriods.size())) return;
        if (onPeriodChanged) onPeriodChanged(allOutcomePeriods[static_cast<std::size_t>(segment)]);
    };
    waitingLabel_ = label("", 11, QFont::Normal, palette::caution(), "answered-waiting");
    stack_->addWidget(periodControl_, 0, Qt::AlignLeft);
    stack_->addWidget(waitingLabel_);
}

// Takes every item out of the stack. takeAt() hands over the layout item but does not touch its
// widget, so the two are released separately. The period control and the waiting label stay alive
// as children of this view, outside the layout until update() adds them again. The other widgets
// go through deleteLater(), which puts their deletion off until control is back in the event loop.
void AnsweredHistoryView::clear() {
    while (QLayoutItem* item = stack_->takeAt(0)) {
        QWidget* view = item->widget();
        if (view != nullptr && view != periodControl_ && view != waitingLabel_) view->deleteLater();
        delete item;
    }
}

// Without an alignment the widget gets the stack's whole width, so long text wraps at the edge of
// the view and not at its own preferred width.
void AnsweredHistoryView::addFullWidth(QWidget* view) {
    stack_->addWidget(view);
}

// Rebuilds the stack from top to bottom; the order of the calls is the order on screen. It may run
// as a result of a click on the period control, since clear() spares that control.
void AnsweredHistoryView::update(const Snapshot& snapshot, OutcomePeriod period,
                                 const OutcomeSummary& summary) {
    period_ = period;
    clear();
    const auto index =
        std::find(allOutcomePeriods.begin(), allOutcomePeriods.end(), period) - allOutcomePeriods.begin();
    periodControl_->setSelectedSegment(static_cast<int>(index));
    stack_->addWidget(periodControl_, 0, Qt::AlignLeft);
    addHeadline(summary);
    addOutcomeLines(summary);
    // Must come before refreshWaiting() and addUnobserved(), which would otherwise work with the
    // requests of the previous snapshot.
    waiting_ = snapshot.pendingRequests();
    // Waits are measured up to the moment the snapshot was made, so the text agrees with the rest
    // of its data.
    refreshWaiting(snapshot.generatedAt);
    addFullWidth(waitingLabel_);
    // The snapshot must carry an outcome history: it is dereferenced here without a test.
    const OutcomeHistorySnapshot& history = *snapshot.outcomeHistory;
    addUnobserved(history);
    if (history.persistenceError)
        addFullWidth(
            label(*history.persistenceError, 10, QFont::Normal, palette::negative(), "answered-error"));
    addRecent(summary);
    addFullWidth(label(footerText, 10, QFont::Normal, palette::secondaryLabel(), "answered-footer"));
}

// Lays out two columns with their bottoms aligned: the median over its caption, and the count over
// a note. The second column has the stretch, so it takes the width that the median leaves.
void AnsweredHistoryView::addHeadline(const OutcomeSummary& summary) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("answered-headline"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    TextLabel* median = label(summary.median ? waitDurationText(*summary.median) : "—", 26, QFont::DemiBold,
                              palette::label(), "answered-median", 1);
    TextLabel* count = label(std::to_string(summary.completedCount()) + " answered", 13, QFont::DemiBold,
                             palette::label(), "answered-count", 1);
    // The note names the period only beside a median; without one it explains the dash. The 10 is
    // written out here, while answeredSummaryTooltip() takes its number from
    // OutcomeSummary::medianMinimum, so a change of that constant needs this text changed too.
    const std::string note = summary.median ? "from block to outcome · " + std::string(glim::label(period_))
                                            : "Too few for a median. It shows from 10.";
    layout->addWidget(
        column({median, label("MEDIAN WAIT", 9, QFont::Normal, palette::secondaryLabel(), nullptr, 1)}), 0,
        Qt::AlignBottom);
    layout->addWidget(
        column({count, label(note, 10, QFont::Normal, palette::secondaryLabel(), "answered-note")}), 1,
        Qt::AlignBottom);
    addFullWidth(row);
}

// Collects the lines first and then sets them two to a row, so outcomes with a count of zero leave
// no gap. Five lines give rows of 2, 2 and 1, and the last line has its row to itself.
void AnsweredHistoryView::addOutcomeLines(const OutcomeSummary& summary) {
    std::vector<std::string> lines;
    for (const auto& [outcome, words] : outcomeWords) {
        if (const std::size_t n = summary.count(outcome); n > 0)
            lines.push_back(std::to_string(n) + " " + words);
    }
    // These records are found by their route and already stand in the outcome counts, so this
    // number overlaps the lines before it and must not be added to them.
    const auto byRule =
        std::count_if(summary.completed.begin(), summary.completed.end(),
                      [](const CompletedRequest& record) { return record.route == ResolutionRoute::rule; });
    if (byRule > 0) lines.push_back(std::to_string(byRule) + " approved by rule (included above)");
    for (std::size_t first = 0; first < lines.size(); first += 2) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("answered-outcomes"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Half the popover's width holds a count and a word; the rule line wraps there.
        for (std::size_t each = first; each < std::min(first + 2, lines.size()); ++each)
            layout->addWidget(label(lines[each], 11, QFont::Normal, palette::label()), 1, Qt::AlignTop);
        addFullWidth(row);
    }
}

// Works from the stored requests, so it needs no new snapshot. Waits of 20, 65 and 5 give "3
// waiting now", followed by the duration text for 65. With nothing waiting, the part about the
// longest wait is left out.
void AnsweredHistoryView::refreshWaiting(Date now) {
    // Starting from zero also keeps a negative wait, from a `now` earlier than the request, out of
    // the text.
    double longest = 0;
    for (const PendingRequest& request : waiting_) longest = std::max(longest, request.waitTime(now));
    std::string text = std::to_string(waiting_.size()) + " waiting now";
    if (!waiting_.empty()) text += " · longest " + waitDurationText(longest);
    waitingLabel_->setText(text);
}

// Counts the requests that the history still holds as pending but the snapshot no longer lists. If
// the history has A, B and C pending and only B is waiting, the note speaks of 2 earlier waits.
void AnsweredHistoryView::addUnobserved(const OutcomeHistorySnapshot& history) {
    std::set<RequestRecord::ID> waiting;
    // The key pairs session and request id, to match the ID type of the history's records.
    for (const PendingRequest& request : waiting_) waiting.insert({request.session(), request.id()});
    const auto unobserved =
        std::count_if(history.pending.begin(), history.pending.end(),
                      [&](const RequestRecord& record) { return !waiting.contains(record.id); });
    if (unobserved == 0) return;
    addFullWidth(
        label(std::to_string(unobserved) + " earlier waits are no longer observed; no outcome is assumed.",
              10, QFont::Normal, palette::secondaryLabel(), "answered-unobserved"));
}

// Lists up to six records from the front of summary.records. Nothing is sorted here, so which six
// appear depends on the order in which the summary holds them.
void AnsweredHistoryView::addRecent(const OutcomeSummary& summary) {
    if (summary.records.empty()) return;
    stack_->addWidget(label("RECENT", 9, QFont::DemiBold, palette::secondaryLabel(), nullptr, 1), 0,
                      Qt::AlignLeft);
    const std::size_t shown = std::min<std::size_t>(summary.records.size(), 6);
    for (std::size_t index = 0; index < shown; ++index) {
        const CompletedRequest& record = summary.records[index];
        auto* headline = new TextLabel(
            record.request.headline, {.points = 12, .weight = QFont::DemiBold, .colour = &palette::label()});
        headline->setObjectName(QStringLiteral("answered-recent-headline"));
        headline->setToolTipText(record.request.headline);
        // Ignored makes the layout disregard the headline's preferred width, so a long one cannot
        // widen the popover. The stretch gives it the space beside the wait, and the tooltip
        // carries the full text.
        headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A completion time before the blocking time, as after a clock change, counts as a wait of
        // zero.
        auto* wait = new TextLabel(
            waitDurationText(std::max(0.0, record.completedAt.secondsSince(record.request.blockedAt))),
            {.points = 11, .colour = &palette::secondaryLabel()});
        wait->setObjectName(QStringLiteral("answered-recent-wait"));
        // Fixed holds the wait at its preferred width, so it is the headline that gives way when
        // space is short.
        wait->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // Bottom edges of single lines stand in for their baselines.
        layout->addWidget(headline, 1, Qt::AlignBottom);
        layout->addWidget(wait, 0, Qt::AlignBottom);
        std::vector<QWidget*> parts{
            line,
            new TextLabel(detailLine(record),
                          {.points = 10, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 2}})};
        if (record.request.risk == OperationRisk::destructive)
            parts.push_back(new TextLabel(
                "DESTRUCTIVE", {.points = 10, .weight = QFont::DemiBold, .colour = &palette::negative()}));
        // The parts fill the column here; aligned to the left, the line would not stretch and the
        // wait would not sit at the trailing edge.
        QWidget* entry = column(parts, false);
        entry->setObjectName(QStringLiteral("answered-recent"));
        addFullWidth(entry);
    }
}

}  // namespace glim::app
