/*
 * Runs DecisionRouter's tasks over a real ApprovalQueue with a fake adapter, and checks what the
 * adapter received and what the pane was told. The router's calls return before their work is
 * finished, so a test starts a task, pumps events until the pane was shown something or the queue
 * is released, and only then asserts. RecordingPane keeps the notices and refocuses it is given
 * and supplies the selection that pass-throughs depend on. The fixture's `colour` decides how the
 * router rates an outcome.
 */
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Decisions/DecisionRouter.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

// The office pane as the tasks leave it; its selection can move from any thread, as the user's
// click does while a task waits on the queue.
class RecordingPane final : public OfficePane {
public:
    // An empty `text` means that the notice was cleared, which is different from no notice call at
    // all.
    struct Notice {
        std::optional<std::string> text;
        bool warning = false;
        bool operator==(const Notice&) const = default;
    };
    // Holds copies of what showApproval was given, so later changes in the queue do not alter the
    // record. An empty `item` means that the session had nothing left to show.
    struct Shown {
        std::optional<QueueItem> item;
        std::set<std::string> answered;
        ApprovalQueue::Selections selections;
        ApprovalQueue::FreeText freeText;
    };

    void showNotice(const std::optional<std::string>& text, bool warning) override {
        notices.push_back({text, warning});
    }
    void showApproval(const std::optional<QueueItem>& item, const std::set<std::string>& answered,
                      const ApprovalQueue::Selections& selections,
                      const ApprovalQueue::FreeText& freeText) override {
        shown.push_back({item, answered, selections, freeText});
    }
    void revealDenyReason(const QueueItem& item) override { denyReasonOpened.push_back(item.id()); }
    void revealAlwaysAllow(const QueueItem& item) override { alwaysAllowOpened.push_back(item.id()); }
    // Returns a copy made under the lock, since a task may ask while `select` changes the value on
    // another thread.
    std::optional<SessionID> selectedSession() const override {
        std::lock_guard lock(mutex_);
        return selected_;
    }
    std::optional<QueueItem> selectedItem() const override {
        std::lock_guard lock(mutex_);
        return selectedItem_;
    }
    void select(std::optional<SessionID> session, std::optional<QueueItem> item) {
        std::lock_guard lock(mutex_);
        selected_ = std::move(session);
        selectedItem_ = std::move(item);
    }

    // The mutex does not cover these lists; it guards only the selection. Tests read them after
    // pumping events.
    std::vector<Notice> notices;
    std::vector<Shown> shown;
    std::vector<PendingRequestID> denyReasonOpened;
    std::vector<PendingRequestID> alwaysAllowOpened;

private:
    mutable std::mutex mutex_;
    std::optional<SessionID> selected_;
    std::optional<QueueItem> selectedItem_;
};

// The real queue over the fake adapter, with a wording that names the outcome's case and gives
// every sentence the colour the case asks for.
class DecisionRouterTest : public glim::testing::QueueTest {
protected:
    // The Qt application has to exist before a test pumps events.
    DecisionRouterTest() { glim::testing::qtApplication(); }

    // Built as the fixture's own queue, but shared, as the shell's is with its tasks.
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    std::shared_ptr<RecordingPane> pane = std::make_shared<RecordingPane>();
    // The router's wording reads this when an outcome arrives, not when the router is built, so a
    // test sets it before starting a task and must leave it alone until the task is done.
    Colour colour = palette::positive();
    // The text carries the index of the outcome's variant case, which can't be mistaken for the
    // fixed "no longer pending" notice.
    DecisionRouter router{[this](const ResolutionOutcome& outcome) {
        return OutcomeSentence{"outcome " + std::to_string(outcome.value.index()), colour};
    }};

    // Runs the events until no task holds the queue any longer.
    void waitForTasks() {
        // Tasks hold their own shared pointer to the queue, so a count of 1 means that only the
        // fixture's is left. This also works for tasks that end without telling the pane anything.
        // A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 1; }));
    }

    // Runs the events until the pane was shown a request (or none) `count` times.
    void waitForShown(std::size_t count) {
        // The count covers everything since `shown` was last cleared, so a test that loops has to
        // clear it before each start.
        ASSERT_TRUE(pumpUntil([&] { return pane->shown.size() >= count; }));
    }
};

TEST_F(DecisionRouterTest, aDecisionOrAnswerForASessionWithNothingPendingSaysNoLongerPending) {
    // The session's first row is an approval, which no answer fits.
    block(approval("a1", "ls"));
    // The first start names a session the queue doesn't know. The other two use the real session,
    // where a row exists but is of the wrong kind for an answer.
    const std::vector<std::function<void()>> starts = {
        [&] {
            router.decide(sharedQueue, pane, SessionID{{"codex"}, "gone"}, {ApprovalDecision::Approve{}});
        },
        [&] { router.answer(sharedQueue, pane, session, DecisionRouter::Submit{}); },
        [&] {
            router.answer(sharedQueue, pane, session, DecisionRouter::Choose{"q", 0});
        },
    };
    for (std::size_t index = 0; index < starts.size(); ++index) {
        SCOPED_TRACE(index);
        pane->notices.clear();
        pane->shown.clear();
        starts[index]();
        waitForShown(1);
        ASSERT_EQ(pane->notices.size(), 1u);
        EXPECT_EQ(pane->notices[0], (RecordingPane::Notice{"no longer pending", false}));
        EXPECT_FALSE(pane->shown[0].item);
    }
    // None of the three starts may reach the harness, not even the decision.
    EXPECT_EQ(codex->deliveries(), 0);
}

TEST_F(DecisionRouterTest, decideWarnsUnlessPositiveWhileAnswersAndPassThroughsWarnOnlyWhenNegative) {
    enum class Task { decide, submit, passThrough };
    struct Case {
        Task task;
        const Colour& colour;
        bool warning;
    };
    // Caution is the colour that separates the tasks: it warns after a decision but not after a
    // submitted answer or a pass-through. Positive never warns and negative always does.
    const std::vector<Case> cases = {
        {Task::decide, palette::positive(), false},     {Task::decide, palette::caution(), true},
        {Task::decide, palette::negative(), true},      {Task::submit, palette::caution(), false},
        {Task::submit, palette::negative(), true},      {Task::submit, palette::positive(), false},
        {Task::passThrough, palette::caution(), false}, {Task::passThrough, palette::negative(), true},
    };
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(number);
        // The queue lives through all the cases, so each gets a request id of its own. The trace
        // above is taken before the increment: trace 0 belongs to "r1".
        const std::string id = "r" + std::to_string(++number);
        colour = test.colour;
        pane->notices.clear();
        pane->shown.clear();
        switch (test.task) {
            case Task::decide:
                block(approval(id, "ls"));
                router.decide(sharedQueue, pane, session, {ApprovalDecision::Approve{}});
                break;
            case Task::submit: {
                InputRequest request = input(id, {glim::testing::question("q", {"yes", "no"})});
                ask(request);
                // The option is recorded directly on the queue, not through the router, so that
                // the submit is the only task that sends a notice. Comparing variant indexes
                // checks the outcome's case and ignores its content.
                ASSERT_EQ(sharedQueue->chooseOption(row(request.id), "q", 0).value.index(),
                          ResolutionOutcome{ResolutionOutcome::OptionRecorded{}}.value.index());
                router.answer(sharedQueue, pane, session, DecisionRouter::Submit{});
                break;
            }
            case Task::passThrough: {
                ApprovalRequest request = approval(id, "ls");
                block(request);
                const QueueItem item = row(request.id);
                ASSERT_TRUE(item.canPassThroughHere);
                // A pass-through starts only if the pane shows this very request in this session,
                // so the selection has to be set first.
                pane->select(session, item);
                router.passThrough(sharedQueue, pane, session, item.id());
                break;
            }
        }
        waitForShown(1);
        ASSERT_EQ(pane->notices.size(), 1u);
        // Without this check a task that found nothing would pass the cases that expect no
        // warning, because that notice doesn't warn either.
        EXPECT_NE(pane->notices[0].text, std::optional<std::string>("no longer pending"));
        EXPECT_EQ(pane->notices[0].warning, test.warning);
        // The next case must start from an empty queue; a leftover row could be taken for the
        // session's first one.
        ASSERT_TRUE(pumpUntil([&] { return !sharedQueue->refresh().size(); }));
    }
}

TEST_F(DecisionRouterTest, aRecordedOptionClearsTheNoticeAndTheRefocusKeepsWhatWasChosenAndTyped) {
    // Three questions, one for each state: "pick" is answered by option through the router, "say"
    // by typed text set beforehand, and "later" stays open, so it must be missing from the
    // answered set.
    InputRequest request = input(
        "i1", {glim::testing::question("pick", {"a", "b"}),
               glim::testing::question("say", {"x"}, false, true), glim::testing::question("later", {"y"})});
    ask(request);
    ASSERT_EQ(sharedQueue->setFreeText(row(request.id), "say", "hello").value.index(),
              ResolutionOutcome{ResolutionOutcome::OptionRecorded{}}.value.index());
    router.answer(sharedQueue, pane, session, DecisionRouter::Choose{"pick", 1});
    waitForShown(1);
    ASSERT_EQ(pane->notices.size(), 1u);
    EXPECT_EQ(pane->notices[0], (RecordingPane::Notice{std::nullopt, false}));
    const RecordingPane::Shown& shown = pane->shown[0];
    ASSERT_TRUE(shown.item);
    EXPECT_EQ(shown.item->id(), PendingRequestID{request.id});
    EXPECT_EQ(shown.answered, (std::set<std::string>{"pick", "say"}));
    // Option index 1 of {"a", "b"} is "b"; selections are kept by label, not by index.
    EXPECT_EQ(shown.selections, (ApprovalQueue::Selections{{"pick", {"b"}}}));
    EXPECT_EQ(shown.freeText, (ApprovalQueue::FreeText{{"say", "hello"}}));
}

TEST_F(DecisionRouterTest, aPassThroughThatFinishesAfterTheUserMovedOnIsDropped) {
    ApprovalRequest request = approval("a1", "ls");
    block(request);
    const QueueItem item = row(request.id);
    pane->select(session, item);
    // The user picks another session while the harness takes the request back.
    codex->duringDelivery = [&] { pane->select(SessionID{{"codex"}, "other"}, std::nullopt); };
    router.passThrough(sharedQueue, pane, session, item.id());
    // Waiting for the pane would never end here, since the dropped result shows nothing. The
    // release of the queue marks the end of the task instead.
    waitForTasks();
    // Only the report to the pane is dropped: the request itself was still handed back to the
    // harness.
    EXPECT_EQ(codex->passedThrough.size(), 1u);
    EXPECT_TRUE(pane->notices.empty());
    EXPECT_TRUE(pane->shown.empty());
}

TEST_F(DecisionRouterTest, aPassThroughStartsOnlyForTheShownRequestWhenItCanBeHandedBack) {
    ApprovalRequest request = approval("a1", "ls");
    block(request);
    QueueItem item = row(request.id);
    QueueItem fixed = item;
    fixed.canPassThroughHere = false;
    // Each pair breaks one condition: another session is selected, no request is shown, or the
    // shown request can't be handed back. The id passed to the router is the right one in all
    // three.
    const std::vector<std::pair<std::optional<SessionID>, std::optional<QueueItem>>> selections = {
        {SessionID{{"codex"}, "other"}, item}, {session, std::nullopt}, {session, fixed}};
    for (const auto& [selected, shown] : selections) {
        pane->select(selected, shown);
        router.passThrough(sharedQueue, pane, session, item.id());
    }
    // A task started by mistake needs time to reach the adapter; checking at once could miss it.
    waitForTasks();
    EXPECT_TRUE(codex->passedThrough.empty());
}

TEST_F(DecisionRouterTest, withoutAQueueAlwaysAllowAndDenyWithReasonAnswerThatItIsUnavailable) {
    const PendingRequest request{approval("a1", "ls")};
    std::vector<ResolutionOutcome> outcomes;
    // With no queue the callback runs before the call returns, so the outcomes are compared below
    // without pumping events.
    router.alwaysAllow(nullptr, pane, request, ApprovalRuleMatch::exact,
                       [&](const auto& outcome) { outcomes.push_back(outcome); });
    router.denyWithReason(nullptr, pane, request, "no",
                          [&](const auto& outcome) { outcomes.push_back(outcome); });
    const ResolutionOutcome unavailable{
        ResolutionOutcome::Failed{request.id(), "Approval queue is unavailable."}};
    EXPECT_EQ(outcomes, (std::vector<ResolutionOutcome>{unavailable, unavailable}));
}

TEST_F(DecisionRouterTest, denyWithReasonSendsTheReasonAndRefocusesTheSession) {
    ApprovalRequest request = approval("a1", "rm -rf build");
    block(request);
    std::optional<ResolutionOutcome> outcome;
    router.denyWithReason(sharedQueue, pane, PendingRequest{request}, "not now",
                          [&](const auto& result) { outcome = result; });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome->value));
    ASSERT_EQ(codex->resolved.size(), 1u);
    const auto* denial = std::get_if<ApprovalDecision::Deny>(&codex->resolved[0].first.value);
    ASSERT_TRUE(denial);
    EXPECT_EQ(denial->reason, "not now");
    // The refocus is awaited separately from the callback. It shows no item, because the denied
    // request was the only one pending.
    waitForShown(1);
    EXPECT_FALSE(pane->shown[0].item);
}

TEST_F(DecisionRouterTest, aRevealSelectsTheRowOfTheRightKindSessionAndQueue) {
    // The approval and the question share the id text "same", so only the kind inside
    // PendingRequestID tells them apart.
    ask(input("same", {glim::testing::question("q", {"a"})}, 1000));
    block(approval("same", "ls", 1001));
    const SessionID other{{"codex"}, "s2"};
    struct Case {
        PendingRequestID request;
        SessionID session;
        bool replaced;
        std::optional<PendingRequestID> selected;
    };
    const PendingRequestID approvalID{ApprovalID{"same"}};
    const PendingRequestID questionID{InputRequestID{"same"}};
    // The last case asks for a row that exists, but by then `current` no longer returns the queue
    // that was searched, so the result must be dropped.
    const std::vector<Case> cases = {
        {approvalID, session, false, approvalID},
        {questionID, session, false, questionID},
        {approvalID, other, false, std::nullopt},
        {PendingRequestID{ApprovalID{"gone"}}, session, false, std::nullopt},
        {approvalID, session, true, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.request.description() + " of kind " + std::to_string(test.request.value.index()));
        std::optional<PendingRequestID> found;
        std::atomic<bool> asked{false};
        // The router calls this to learn which queue is in use now. `asked` shows that it does so
        // even when no row matches.
        auto current = [&]() -> DecisionRouter::Queue {
            asked = true;
            return test.replaced ? nullptr : sharedQueue;
        };
        router.reveal(sharedQueue, current, test.request, test.session,
                      [&](const QueueItem& item, const std::vector<QueueItem>& items) {
                          found = item.id();
                          EXPECT_EQ(items.size(), 2u);
                      });
        // The callbacks refer to locals of this loop, so the task has to end before the next
        // round.
        waitForTasks();
        EXPECT_TRUE(asked);
        EXPECT_EQ(found, test.selected);
        // A successful reveal also moves the queue's own selection to the row, besides calling
        // back.
        if (test.selected) {
            EXPECT_EQ(sharedQueue->selectedItem()->id(), *test.selected);
        }
    }
}

TEST_F(DecisionRouterTest, twoTasksOnOneSessionEachWorkOnTheQueueAsTheyFindIt) {
    block(approval("a1", "ls", 1000));
    block(approval("a2", "pwd", 1001));
    // The first decision's delivery waits until the second task has sent its own.
    std::promise<void> secondSent;
    std::shared_future<void> secondDone = secondSent.get_future().share();
    std::atomic<int> calls{0};
    // The first delivery takes count 0 and blocks; the second takes count 1 and releases it, so
    // both are under way together. There must be exactly two deliveries, as setting the promise a
    // second time would throw.
    codex->duringDelivery = [&] {
        if (calls.fetch_add(1) == 0)
            secondDone.wait();
        else
            secondSent.set_value();
    };
    router.decide(sharedQueue, pane, session, {ApprovalDecision::Approve{}});
    // Waits until the first decision is inside its delivery. Only then is the second sure to find
    // "a1" still pending.
    ASSERT_TRUE(pumpUntil([&] { return calls.load() == 1; }));
    router.decide(sharedQueue, pane, session, {ApprovalDecision::Deny{"no"}});
    waitForShown(2);
    ASSERT_EQ(codex->resolved.size(), 2u);
    // Both refreshed before either answer was recorded, so both acted on the first row; which of
    // the two deliveries is recorded first is the threads' affair.
    EXPECT_EQ(codex->resolved[0].second.id, ApprovalID{"a1"});
    EXPECT_EQ(codex->resolved[1].second.id, ApprovalID{"a1"});
    // Counts the denials instead of checking positions, so the test holds for either recording
    // order: one approval and one denial, both for "a1".
    EXPECT_EQ(std::ranges::count_if(codex->resolved,
                                    [](const auto& delivered) {
                                        return std::holds_alternative<ApprovalDecision::Deny>(
                                            delivered.first.value);
                                    }),
              1);
    EXPECT_EQ(pane->notices.size(), 2u);
    // What is pending now is the second approval, whichever refocus came last.
    ASSERT_TRUE(pane->shown.back().item);
    EXPECT_EQ(pane->shown.back().item->id(), PendingRequestID{ApprovalID{"a2"}});
}

}  // namespace
}  // namespace glim::app
