/*
 * Feeds AnsweredHistoryView made-up completed requests and reads its labels back by object name.
 * Each update takes a snapshot, a period and a summary computed from the same records, so the
 * three must agree. Times are offsets from one fixed moment and the summaries use UTC, which keeps
 * results independent of the machine's clock and zone. The fixture's show gives the view its
 * preferred height for text checks, while PopoverFrame holds it at the popover's width for checks
 * of wrapping and for pictures.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/QueuePopover/AnsweredHistoryView.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/TextFit.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace glim::app {
namespace {

const SessionID session{{"claude-code"}, "s1"};
constexpr double now = 900'000'000;

// Completion is fixed at 100 seconds before now and blocking lies the wait before that, so the
// wait shown is the argument itself. With 30, the request blocked at now - 130 and finished at now
// - 100. A negative wait puts the block after the completion.
CompletedRequest record(const std::string& id, RequestOutcome outcome, double wait = 30,
                        ResolutionRoute route = ResolutionRoute::owner, std::string headline = "npm test") {
    RequestRecord request{.id = {session, PendingRequestID{ApprovalID{id}}},
                          .harnessName = "Claude Code",
                          .headline = std::move(headline),
                          .blockedAt = Date{now - 100 - wait},
                          .firstObservedAt = Date{now - 100 - wait}};
    return {.request = request, .completedAt = Date{now - 100}, .outcome = outcome, .route = route};
}

// Shares the session used by record, so an approval and a record given the same id stand for the
// same request.
ApprovalRequest waitingApproval(const std::string& id, double waited) {
    return {.id = {id}, .session = session, .operation = "make", .requestedAt = Date{now - waited}};
}

// The view held at the popover's width, as its list holds it: wrapped lines take their height.
struct PopoverFrame {
    // Members are initialised before this body runs, so the view already exists when the layout
    // takes it.
    explicit PopoverFrame(const std::vector<CompletedRequest>& records,
                          std::vector<ApprovalRequest> approvals = {}) {
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(view);
        Snapshot snapshot;
        snapshot.generatedAt = Date{now};
        snapshot.approvals = std::move(approvals);
        snapshot.outcomeHistory = OutcomeHistorySnapshot{.records = records};
        view->update(snapshot, OutcomePeriod::week,
                     OutcomeSummary::make(OutcomePeriod::week, snapshot.generatedAt, *TimeZone::named("UTC"),
                                          records));
        // The height is asked for after the update, because it depends on how the new text wraps.
        // The margins leave the view 276 of the 300 pixels.
        frame.setFixedSize(300, frame.heightForWidth(300));
    }

    QWidget frame;
    // Adding it to the layout makes it a child of the frame, which deletes it. Do not delete it
    // here as well.
    AnsweredHistoryView* view = new AnsweredHistoryView;
};

// Holds one view per test and helpers that turn its labels into plain strings. A test may call
// show several times to see how an update replaces what was there.
class AnsweredHistoryViewTest : public ::testing::Test {
protected:
    void show(const std::vector<CompletedRequest>& records, OutcomePeriod period = OutcomePeriod::week,
              std::vector<ApprovalRequest> approvals = {}, std::vector<RequestRecord> pending = {},
              std::optional<std::string> error = std::nullopt) {
        Snapshot snapshot;
        snapshot.generatedAt = Date{now};
        snapshot.approvals = std::move(approvals);
        snapshot.outcomeHistory = OutcomeHistorySnapshot{
            .records = records, .pending = std::move(pending), .persistenceError = std::move(error)};
        // The summary is made from the same records and moment as the snapshot. Different inputs
        // would let the counts contradict the list.
        const OutcomeSummary summary =
            OutcomeSummary::make(period, snapshot.generatedAt, *TimeZone::named("UTC"), records);
        view.update(snapshot, period, summary);
        view.resize(320, view.sizeHint().height());
        // A widget passed to deleteLater remains a findable child until its deferred delete is
        // delivered. Delivering those events now keeps a second show from reading rows left by the
        // first.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string text(const char* name) const {
        auto* label = view.findChild<TextLabel*>(QString::fromLatin1(name));
        return label ? label->text().toStdString() : std::string("<none>");
    }
    // One inner list per row, with its labels in child order, so a test can check both the wording
    // and how the lines are paired.
    std::vector<std::vector<std::string>> outcomeRows() const {
        std::vector<std::vector<std::string>> rows;
        for (QWidget* row :
             view.findChildren<QWidget*>(QStringLiteral("answered-outcomes"), Qt::FindDirectChildrenOnly)) {
            rows.emplace_back();
            for (TextLabel* label : row->findChildren<TextLabel*>())
                rows.back().push_back(label->text().toStdString());
        }
        return rows;
    }
    std::vector<std::string> recentWaits() const {
        std::vector<std::string> waits;
        for (TextLabel* label : view.findChildren<TextLabel*>(QStringLiteral("answered-recent-wait")))
            waits.push_back(label->text().toStdString());
        return waits;
    }

    // Declared before the view on purpose: members are built in this order, and a widget needs the
    // application to exist.
    QApplication& application = glim::testing::qtApplication();
    AnsweredHistoryView view;
};

TEST_F(AnsweredHistoryViewTest, AMedianShowsFromTenCompletedRequests) {
    std::vector<CompletedRequest> records;
    // Nine waits, 10 to 18 seconds, are one short of the ten a median needs.
    for (int i = 0; i < 9; ++i)
        records.push_back(record("a" + std::to_string(i), RequestOutcome::approved, 10 + i));
    show(records);
    EXPECT_EQ(text("answered-median"), "—");
    EXPECT_EQ(text("answered-count"), "9 answered");
    EXPECT_EQ(text("answered-note"), "Too few for a median. It shows from 10.");

    // The tenth wait makes the set 10 to 19. The median is 14.5 seconds, shown as 14s because the
    // fraction is dropped.
    records.push_back(record("a9", RequestOutcome::denied, 19));
    show(records);
    EXPECT_EQ(text("answered-median"), "14s");
    EXPECT_EQ(text("answered-count"), "10 answered");
    EXPECT_EQ(text("answered-note"), "from block to outcome · 7 days");
    EXPECT_EQ(recentWaits().size(), 6u) << "only the first six are listed";
    // The requests all completed at the same moment, and the list begins with the first one passed
    // in, whose wait is 10 seconds.
    EXPECT_EQ(recentWaits().front(), "10s");
}

TEST_F(AnsweredHistoryViewTest, OutcomeLinesComeTwoARowWithTheRuleLineLast) {
    // Three approvals by rule and one by the owner make "4 approved". The rule line repeats three
    // of those, so it must not be added again: 4 approved, 1 denied and 1 timed out give the 6
    // answered.
    show({record("a1", RequestOutcome::approved, 5, ResolutionRoute::rule),
          record("a2", RequestOutcome::approved, 5, ResolutionRoute::rule),
          record("a3", RequestOutcome::approved, 5, ResolutionRoute::rule),
          record("a4", RequestOutcome::approved), record("a5", RequestOutcome::denied),
          record("a6", RequestOutcome::timedOut, 5, ResolutionRoute::timeout),
          record("a7", RequestOutcome::relinquished, 5, ResolutionRoute::relinquished)});
    EXPECT_EQ(outcomeRows(),
              (std::vector<std::vector<std::string>>{{"4 approved", "1 denied"},
                                                     {"1 timed out", "1 without an observed outcome"},
                                                     {"3 approved by rule (included above)"}}));
    EXPECT_EQ(text("answered-count"), "6 answered") << "a relinquished request is not an answer";
}

// Held at the popover's width, the rule line shares a row with the third outcome: half the row
// holds its words over two lines rather than cutting them.
TEST_F(AnsweredHistoryViewTest, AtThePopoversWidthEveryOutcomeLineReadsWhole) {
    // Two approvals, one denial and one answer make three outcome lines. With the rule line that
    // is four, which fill two rows of two.
    const std::vector<CompletedRequest> records{
        record("a1", RequestOutcome::approved, 5, ResolutionRoute::rule),
        record("a2", RequestOutcome::approved, 5, ResolutionRoute::rule),
        record("a3", RequestOutcome::denied), record("a4", RequestOutcome::answered)};
    PopoverFrame held(records);
    QWidget& frame = held.frame;
    AnsweredHistoryView* shown = held.view;
    // Labels get their final sizes and line breaks only once the frame is shown and its events
    // have run, so this must come before the check for cut text.
    frame.show();
    QApplication::processEvents();
    std::vector<std::string> lines;
    for (const QWidget* row : shown->findChildren<QWidget*>(QStringLiteral("answered-outcomes"))) {
        for (const TextLabel* label : row->findChildren<TextLabel*>()) {
            lines.push_back(label->text().toStdString());
            EXPECT_TRUE(testing::showsWhole(*label, frame)) << label->shownLines().join(" | ").toStdString();
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"2 approved", "1 denied", "1 answered",
                                               "2 approved by rule (included above)"}));
    for (const bool dark : {false, true}) testing::writeQueuePicture(frame, "answered-rule-line", dark);
}

TEST_F(AnsweredHistoryViewTest, APeriodOfOnlyRelinquishedRequestsStillListsThem) {
    // No request here was answered, yet the outcome line and the recent entry must still appear.
    // The empty count must not hide the whole view.
    show({record("a1", RequestOutcome::relinquished, 5, ResolutionRoute::relinquished)},
         OutcomePeriod::today);
    EXPECT_EQ(text("answered-count"), "0 answered");
    EXPECT_EQ(text("answered-median"), "—");
    EXPECT_EQ(outcomeRows(), (std::vector<std::vector<std::string>>{{"1 without an observed outcome"}}));
    ASSERT_EQ(recentWaits().size(), 1u);
    auto* detail = view.findChild<QWidget*>(QStringLiteral("answered-recent"));
    ASSERT_NE(detail, nullptr);
    std::vector<std::string> lines;
    for (TextLabel* label : detail->findChildren<TextLabel*>()) lines.push_back(label->text().toStdString());
    EXPECT_EQ(lines[0], "npm test");
    // The loop variable called label has ended, so the name means the function that words an
    // outcome or a route. Using it ties the test to the order of the parts, not to their exact
    // wording.
    EXPECT_EQ(lines[2], std::string(label(RequestOutcome::relinquished)) + " · " +
                            std::string(label(ResolutionRoute::relinquished)) + " · Claude Code");
}

TEST_F(AnsweredHistoryViewTest, WaitsAreWholeSecondsMinutesOrHoursUpToAYear) {
    // Fractions are cut, so 59.9 gives 59s. From an hour on the seconds go too: 3720 is 3600 +
    // 120, or 1h 2m. Two years of 365 days are held at one, 365 × 24 = 8760 hours. A negative wait
    // becomes 0s.
    const std::vector<std::pair<double, std::string>> cases{{59.9, "59s"},   {60, "1m 0s"},
                                                            {125, "2m 5s"},  {3600, "1h 0m"},
                                                            {3720, "1h 2m"}, {2 * 31'536'000.0, "8760h 0m"},
                                                            {-4, "0s"}};
    std::vector<CompletedRequest> records;
    // The view lists six recent requests, so a seventh wait would not appear. The negative case is
    // therefore shown alone further down.
    for (std::size_t i = 0; i < std::min<std::size_t>(cases.size(), 6); ++i)
        records.push_back(record("a" + std::to_string(i), RequestOutcome::approved, cases[i].first));
    show(records, OutcomePeriod::month);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < records.size(); ++i) expected.push_back(cases[i].second);
    EXPECT_EQ(recentWaits(), expected);
    show({record("late", RequestOutcome::approved, cases.back().first)});
    EXPECT_EQ(recentWaits(), std::vector<std::string>{cases.back().second})
        << "an answer before its block waited 0s";
}

TEST_F(AnsweredHistoryViewTest, TheWaitingLineMovesWithTheTickAndCountsOnlyWhatTheSnapshotHolds) {
    show({record("a1", RequestOutcome::approved)});
    EXPECT_EQ(text("answered-waiting"), "0 waiting now");
    EXPECT_EQ(text("answered-unobserved"), "<none>");

    // Only the request part of these records is wanted. The first has the same id as the approval
    // w1 and so is still observed; w0 has no approval in the snapshot and makes up the one
    // unobserved wait.
    const RequestRecord stillWaiting = record("w1", RequestOutcome::relinquished).request;
    const RequestRecord gone = record("w0", RequestOutcome::relinquished).request;
    show({record("a1", RequestOutcome::approved)}, OutcomePeriod::week,
         {waitingApproval("w1", 190), waitingApproval("w2", 20)}, {stillWaiting, gone});
    // The longest wait is w1's: 190 seconds, or 3m 10s.
    EXPECT_EQ(text("answered-waiting"), "2 waiting now · longest 3m 10s");
    EXPECT_EQ(text("answered-unobserved"), "1 earlier waits are no longer observed; no outcome is assumed.");

    // No new snapshot is given, just a later time: 190 + 50 = 240 seconds, or 4m 0s. The count
    // stays as it was.
    view.refreshWaiting(Date{now + 50});
    EXPECT_EQ(text("answered-waiting"), "2 waiting now · longest 4m 0s");
}

TEST_F(AnsweredHistoryViewTest, PickingAPeriodAsksTheOwnerAndAnUpdateSelectsIt) {
    std::vector<OutcomePeriod> asked;
    view.onPeriodChanged = [&](OutcomePeriod period) { asked.push_back(period); };
    show({record("a1", RequestOutcome::approved)});
    SegmentedControl& control = view.periodControl();
    ASSERT_EQ(control.count(), 3);
    EXPECT_EQ(control.segment(0).text(), "today");
    EXPECT_EQ(control.segment(2).text(), "30 days");
    // Segment 1 is the week that show uses by default.
    EXPECT_EQ(control.selectedSegment(), 1);
    control.segment(2).click();
    EXPECT_EQ(asked, std::vector<OutcomePeriod>{OutcomePeriod::month});
    // The click reports the wish and leaves the period alone. The control follows only when an
    // update brings the new period, as the call below does.
    EXPECT_EQ(view.period(), OutcomePeriod::week) << "the owner rebuilds, not the view";
    show({record("a1", RequestOutcome::approved)}, OutcomePeriod::today);
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_EQ(text("answered-note"), "Too few for a median. It shows from 10.");
}

TEST_F(AnsweredHistoryViewTest, ALongHeadlineIsCutBeforeItsWaitAndErrorsAndRiskAreShown) {
    // One record carries the awkward parts together: a headline too long for its row, a
    // destructive risk and an owner who was away.
    CompletedRequest destructive =
        record("a1", RequestOutcome::denied, 75, ResolutionRoute::owner,
               "rm -rf build && rm -rf dist && rm -rf node_modules && git clean -fdx");
    destructive.request.risk = OperationRisk::destructive;
    destructive.ownerStatus = OwnerStatus::away;
    show({destructive}, OutcomePeriod::week, {}, {}, "The answered history could not be saved: disk full.");
    // The cut is decided when the label is laid out, so the view has to be shown before its lines
    // are read.
    view.show();
    QApplication::processEvents();
    auto* headline = view.findChild<TextLabel*>(QStringLiteral("answered-recent-headline"));
    auto* wait = view.findChild<TextLabel*>(QStringLiteral("answered-recent-wait"));
    ASSERT_TRUE(headline && wait);
    EXPECT_EQ(wait->shownLines(), QStringList{"1m 15s"});
    ASSERT_EQ(headline->shownLines().size(), 1);
    EXPECT_TRUE(headline->shownLines().front().endsWith(QStringLiteral("…")))
        << headline->shownLines().front().toStdString();
    // The wait must end inside the row. Its position is compared with the width of the headline's
    // parent, which holds only while both labels sit in the same row widget.
    EXPECT_LE(wait->geometry().right(), headline->parentWidget()->width());
    EXPECT_EQ(text("answered-error"), "The answered history could not be saved: disk full.");
    auto* entry = view.findChild<QWidget*>(QStringLiteral("answered-recent"));
    std::vector<std::string> lines;
    for (TextLabel* label : entry->findChildren<TextLabel*>()) lines.push_back(label->text().toStdString());
    // The risk is the entry's last label, after the detail line at index 2. That line names the
    // owner's status between the route and the harness.
    EXPECT_EQ(lines.back(), "DESTRUCTIVE");
    EXPECT_NE(lines[2].find(" · Away · Claude Code"), std::string::npos) << lines[2];
    EXPECT_NE(text("answered-footer").find("kept on this computer"), std::string::npos);
}

TEST_F(AnsweredHistoryViewTest, PicturesOfTheAnsweredHistory) {
    std::vector<CompletedRequest> records;
    const RequestOutcome outcomes[] = {RequestOutcome::approved, RequestOutcome::denied,
                                       RequestOutcome::answered, RequestOutcome::timedOut};
    // The outcomes cycle through four kinds while the waits grow from 12 to 144 seconds. Requests
    // 0, 5 and 10 were settled by rule, and request 1 has the long headline and the destructive
    // risk, so one picture covers the view's variations.
    for (int i = 0; i < 12; ++i)
        records.push_back(record(
            "a" + std::to_string(i), outcomes[i % 4], 12.0 * (i + 1),
            i % 5 == 0 ? ResolutionRoute::rule : ResolutionRoute::owner,
            i == 1 ? "rm -rf build && rm -rf dist && rm -rf node_modules" : "npm test --workspace api"));
    records[1].request.risk = OperationRisk::destructive;
    for (const bool dark : {false, true}) {
        PopoverFrame held(records, {waitingApproval("w1", 190)});
        testing::writeQueuePicture(held.frame, "answered-history", dark);
    }
}

}  // namespace
}  // namespace glim::app
