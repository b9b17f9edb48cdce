/*
 * Drives an ApprovalQueue against the fixture's store, fake adapter and rule store, and compares
 * each outcome with what the adapter received and what the store still holds. Requests enter
 * through block or ask, a refresh turns a store snapshot into rows, and a row or request is then
 * handed to a deciding call. Many tests change the store, the adapter's capabilities or the owner
 * status between those steps, because the queue has to cope with a row that has grown stale. Two
 * tests use gates to fix the order in which overlapping refreshes run.
 */
#include "GlimCore/Queue/ApprovalQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/tests/QueueTestFixture.hpp"

namespace glim {
namespace {

using Outcome = ResolutionOutcome;
using testing::FakeAdapter;
using testing::fullCapabilities;
using testing::question;

// The expected texts are written out here and not read from the queue, so a change of wording
// there fails these tests.
const std::string requirementText = "Enter a single-line reason of 1\u20131,000 characters.";
const std::string noReasonFromHereText = "This request cannot deliver a denial reason from here.";
const std::string noRuleText = "This request cannot be allowed by a rule.";
const std::string awayApprovalText =
    "I am away. Continue everything that needs no approval. Re-attempt gated commands only when nothing else "
    "remains; if denied again, end the turn listing what is owed.";
const std::string awayQuestionText =
    "I am away and cannot choose. Do not choose on my behalf. Carry on with whatever needs no answer, then "
    "end "
    "the turn listing the decisions still owed.";
const std::string offRepeatText = "Still off \u2014 stop. End the turn now, listing what is owed.";

Outcome resolved(const ApprovalID& id, ApprovalResolution resolution) {
    return {Outcome::Resolved{{id}, std::move(resolution)}};
}
Outcome failed(const ApprovalID& id, std::string text) {
    return {Outcome::Failed{{id}, std::move(text)}};
}
// With two overloads a bare braced id would fit either one, so callers name the id type.
Outcome failed(const InputRequestID& id, std::string text) {
    return {Outcome::Failed{{id}, std::move(text)}};
}
const ApprovalResolution approvedResolution{ApprovalResolution::Approved{}};
const ApprovalResolution deniedResolution{ApprovalResolution::Denied{}};
const ApprovalResolution elsewhereResolution{ApprovalResolution::ResolvedElsewhere{}};
const ApprovalDecision approve{ApprovalDecision::Approve{}};
ApprovalDecision deny(std::string reason) {
    return {ApprovalDecision::Deny{std::move(reason)}};
}
// This one is taken from the queue, since the tests care that the default text is recognised and
// not how it is worded.
const std::string defaultDeny(ApprovalQueue::defaultDenyReason);

class ApprovalQueueTest : public testing::QueueTest {
protected:
    // The reasons the harness received with denials, in order.
    std::vector<std::string> sentDenials() const {
        // Reads what the adapter was given and not the outcome the queue reported, so a replaced
        // or trimmed reason shows as it was sent. Approvals in the same list are skipped, and
        // declined questions are kept in another list.
        std::vector<std::string> reasons;
        for (const auto& [decision, request] : codex->resolved) {
            if (const auto* denial = std::get_if<ApprovalDecision::Deny>(&decision.value))
                reasons.push_back(denial->reason);
        }
        return reasons;
    }
    bool anythingDenied() const { return !sentDenials().empty(); }
    bool anythingApproved() const {
        for (const auto& [decision, request] : codex->resolved) {
            if (std::holds_alternative<ApprovalDecision::Approve>(decision.value)) return true;
        }
        return false;
    }
    // Whether the store still holds the request as waiting.
    bool storeHolds(const PendingRequestID& id) const {
        // Takes a fresh store snapshot instead of asking the queue, so a test can tell a row that
        // merely left the queue from a request that really ended.
        for (const PendingRequest& request : store->snapshot().pendingRequests()) {
            if (request.id() == id) return true;
        }
        return false;
    }
    // Looks at the agent at index 0 alone, so it suits tests that keep to one session.
    OwedWork owed() const { return store->snapshot().agents.at(0)->owed; }
};

TEST_F(ApprovalQueueTest, RefreshBuildsRowsInArrivalOrderFromWhatTheHarnessCanDo) {
    // a1 and q1 share the time 1000, so the expected order also covers a tie: the one that was
    // added first stays first.
    block(approval("a1", "git status", 1000));
    ask(input("q1", {question("pick", {"A", "B"})}, 1000));
    block(approval("a2", "rm -rf build", 1200));
    // A session of a harness the store does not know stays out of the queue.
    const SessionID stranger{{"pi"}, "s2"};
    // Its time, 900, is the earliest of all, yet it gets no row: being early and blocked is not
    // enough when the harness is unknown.
    ApprovalRequest unknown = approval("a3", "ls", 900);
    unknown.session = stranger;
    startSession(stranger);
    block(unknown);

    const std::vector<QueueItem> rows = queue->refresh();
    // Fatal on purpose, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id(), PendingRequestID{ApprovalID{"a1"}});
    EXPECT_EQ(rows[1].id(), PendingRequestID{InputRequestID{"q1"}});
    EXPECT_EQ(rows[2].id(), PendingRequestID{ApprovalID{"a2"}});
    EXPECT_EQ(queue->items(), rows);

    EXPECT_EQ(rows[0].harness, codex->identity());
    EXPECT_EQ(rows[0].risk, OperationRisk::unclassified);
    // These flags come from the full capabilities the fake adapter reports at this refresh. Below,
    // the same request gets other flags once the adapter reports less.
    EXPECT_TRUE(rows[0].canResolveHere && rows[0].canPassThroughHere && rows[0].deliversDecisionReason);
    ASSERT_TRUE(rows[0].ruleContext);
    EXPECT_EQ(rows[0].ruleContext->command.text, "git status");
    EXPECT_TRUE(rows[0].offersRule());

    // A question carries no risk and no rule context. Empty therefore does not mean harmless: on
    // an approval, an empty risk is refused just as a destructive one is.
    EXPECT_EQ(rows[1].risk, std::nullopt);
    EXPECT_EQ(rows[1].ruleContext, std::nullopt);
    EXPECT_TRUE(rows[1].canAnswerHere());

    EXPECT_EQ(rows[2].risk, OperationRisk::destructive);
    ASSERT_TRUE(rows[2].riskFinding);
    // A destructive command gets neither shortcut, although its harness could resolve it here.
    EXPECT_FALSE(rows[2].offersRule());
    EXPECT_FALSE(rows[2].allowsOneTapApproval());

    // The harness stops resolving approvals; an unanswerable question cannot be answered here.
    AdapterCapabilities questionsOnly = fullCapabilities();
    questionsOnly.resolvesApprovals = false;
    // Capabilities are read anew at each refresh, so rows that already existed change too: a1
    // loses canResolveHere and its rule offer. The question q1 keeps its flag, because only
    // approvals were switched off, while q2 loses it through its own answerable field.
    codex->setCapabilities(questionsOnly);
    InputRequest showOnly = input("q2", {question("pick", {"A"})}, 1300);
    showOnly.answerable = false;
    ask(showOnly);
    const std::vector<QueueItem> later = queue->refresh();
    ASSERT_EQ(later.size(), 4u);
    EXPECT_FALSE(later[0].canResolveHere);
    EXPECT_FALSE(later[0].offersRule());
    EXPECT_TRUE(later[1].canResolveHere);
    EXPECT_FALSE(later[3].canResolveHere);
}

TEST_F(ApprovalQueueTest, TheSelectionFollowsItsRequestAndIsClampedWhenItLeaves) {
    for (int i = 1; i <= 4; ++i) block(approval("a" + std::to_string(i), "ls", 1000 + i));
    queue->refresh();
    // The selection starts at index 0, so two steps reach index 2, which is a3.
    queue->selectNext();
    queue->selectNext();
    EXPECT_EQ(queue->selectedItem()->id(), PendingRequestID{ApprovalID{"a3"}});

    // The selected request moves from row 3 to row 1.
    answeredInHarness(ApprovalID{"a1"});
    answeredInHarness(ApprovalID{"a2"});
    queue->refresh();
    // The selection is kept by request and not by position. Had index 2 merely been clamped to the
    // two rows left, it would be 1 and point at a4, and the next decision would go to the wrong
    // request.
    EXPECT_EQ(queue->selectedIndex(), 0u);
    EXPECT_EQ(queue->selectedItem()->id(), PendingRequestID{ApprovalID{"a3"}});

    // a4 is at index 1. Selecting an id that has no row changes nothing, and stepping past the
    // last row stays there instead of wrapping round.
    queue->select({ApprovalID{"a4"}});
    queue->select({ApprovalID{"gone"}});
    EXPECT_EQ(queue->selectedIndex(), 1u);
    queue->selectNext();
    EXPECT_EQ(queue->selectedIndex(), 1u);

    // It leaves: the index stays, clamped to the last row.
    answeredInHarness(ApprovalID{"a4"});
    queue->refresh();
    // Only a3 is left, so index 1 becomes 0; stepping back from 0 must not wrap below zero.
    EXPECT_EQ(queue->selectedIndex(), 0u);
    queue->selectPrevious();
    EXPECT_EQ(queue->selectedIndex(), 0u);

    // An empty snapshot empties the queue and drops every half-made answer.
    const InputRequest asked = input("q1", {question("pick", {"A"}), question("more", {"B"})});
    ask(asked);
    EXPECT_EQ(queue->chooseOption(row(asked.id), "pick", 0), (Outcome{Outcome::OptionRecorded{asked.id, 1}}));
    answeredInHarness(ApprovalID{"a3"});
    answeredInHarness(asked.id);
    EXPECT_TRUE(queue->refresh().empty());
    EXPECT_TRUE(queue->isEmpty());
    // The index is 0 on an empty queue as well, so it does not prove that a row exists;
    // selectedItem does.
    EXPECT_EQ(queue->selectedIndex(), 0u);
    EXPECT_EQ(queue->selectedItem(), std::nullopt);
    EXPECT_TRUE(queue->partialSelections().empty());
    EXPECT_EQ(queue->decideSelected(approve), Outcome{Outcome::NothingSelected{}});
}

// Holds the first call of `hold` until `open`; later calls pass straight through.
class FirstCallGate {
public:
    void hold() {
        // The exchange lets exactly one caller through to the wait, even if several arrive
        // together. The others return at once, also while the first is still held, which lets a
        // second refresh overtake it.
        if (taken_.exchange(true)) return;
        // Signalled before blocking; the other way round, waitUntilHeld and the held thread would
        // wait for each other for good.
        reached_.set_value();
        opened_.wait();
    }
    void waitUntilHeld() { reachedFuture_.wait(); }
    // To be called once, since a second set_value throws. If it is not called, the held thread
    // never returns and joining it hangs.
    void open() { open_.set_value(); }

private:
    std::atomic<bool> taken_ = false;
    std::promise<void> reached_;
    // Members are initialised in the order they are declared, so each promise must stay above the
    // future taken from it.
    std::future<void> reachedFuture_ = reached_.get_future();
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
};

TEST_F(ApprovalQueueTest, AnOverlappingRefreshFromAnOlderSnapshotNeverReplacesNewerRows) {
    block(approval("a1", "ls"));
    FirstCallGate olderGate;
    // The hook runs after a refresh has taken its snapshot, so the thread stops with a view that
    // holds a1 alone.
    codex->duringCanAnswer = [&] { olderGate.hold(); };
    std::vector<QueueItem> olderRows;
    std::thread older([&] { olderRows = queue->refresh(); });
    olderGate.waitUntilHeld();

    block(approval("a2", "ls", 1100));
    // This refresh passes the same gate freely because the first caller has taken it. It must
    // finish while the other is stuck in the adapter, so a refresh that kept an exclusive lock
    // across that call would hang the test here.
    const std::vector<QueueItem> newer = queue->refresh();
    ASSERT_EQ(newer.size(), 2u);
    olderGate.open();
    older.join();

    // The overtaken refresh neither installs its single row nor returns it; it hands back the two
    // newer rows.
    EXPECT_EQ(olderRows, newer);
    EXPECT_EQ(queue->items(), newer);
}

// The fixture's clock, read through a hook: a refresh reads it before it takes its snapshot.
class HookedClock final : public Clock {
public:
    explicit HookedClock(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

    Date now() const override {
        // The hook runs before the time is read and may block, which stops the calling refresh
        // short of its snapshot.
        if (duringNow) duringNow();
        return clock_->now();
    }
    std::chrono::nanoseconds monotonic() const override { return clock_->monotonic(); }
    std::chrono::nanoseconds continuous() const override { return clock_->continuous(); }
    // The waits and the other two clocks are forwarded without the hook, so only a reading of now
    // can be held.
    bool waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const override {
        return clock_->waitUntil(deadline, stop);
    }
    bool waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const override {
        return clock_->waitUntilContinuous(deadline, stop);
    }

    // Set it before threads use the clock; nothing guards it against a change during a call.
    std::function<void()> duringNow;

private:
    const std::shared_ptr<const Clock> clock_;
};

// The refresh that started first takes the newer snapshot: the order of starting says nothing
// about the age of what a refresh builds from.
TEST_F(ApprovalQueueTest, ARefreshFromAnOlderSnapshotFinishingLastNeverBringsBackAnAnsweredRequest) {
    block(approval("a1", "ls"));
    const auto queueClock = std::make_shared<HookedClock>(clock);
    // A queue of its own, because the hooked clock has to be passed in at construction. It shares
    // the store, resolver and rules with the fixture, so requests added there are visible here.
    ApprovalQueue racing(
        store, resolver, RiskClassifier{}, [](OwnerStatus) { return std::optional<std::string>(); }, rules,
        queueClock);

    // The newer refresh is held before its snapshot, the older one after taking its own.
    FirstCallGate newerGate;
    queueClock->duringNow = [&] { newerGate.hold(); };
    FirstCallGate olderGate;
    codex->duringCanAnswer = [&] { olderGate.hold(); };

    // Starts with a dummy row so that an empty vector later can only come from what refresh
    // returned.
    std::vector<QueueItem> newerRows{QueueItem{.request = {ApprovalRequest{}}}};
    std::thread newer([&] { newerRows = racing.refresh(); });
    newerGate.waitUntilHeld();
    std::vector<QueueItem> olderRows{QueueItem{.request = {ApprovalRequest{}}}};
    // This thread passes the taken clock gate, takes a snapshot that still holds a1 and stops in
    // the adapter hook. It started second but now has the older view.
    std::thread older([&] { olderRows = racing.refresh(); });
    olderGate.waitUntilHeld();

    // The answer must fall between the two snapshots: after the older thread has a1 in hand and
    // before the newer one is let go. Any earlier and both would see an empty store.
    answeredInHarness(ApprovalID{"a1"});
    newerGate.open();
    newer.join();
    EXPECT_TRUE(newerRows.empty());
    // Released last, when the newer, empty result is already in force, so a queue that let the
    // last finisher win would show a1 again.
    olderGate.open();
    older.join();

    EXPECT_TRUE(olderRows.empty()) << "the older refresh hands back the rows in force";
    EXPECT_TRUE(racing.items().empty()) << "an answered request came back from an older snapshot";
}

TEST_F(ApprovalQueueTest, DecisionsAreCheckedInOrderBeforeAnythingIsSent) {
    struct Case {
        std::string name;
        std::string command;
        ApprovalDecision decision;
        // Passed to decide as its last argument. It is set in one case alone, to claim a reason
        // beside an approval, which is then held to the rules for typed reasons and fails.
        std::optional<bool> reasonGiven;
        // Runs after the row is built. It can alter the row itself, or the store and adapter
        // behind it.
        std::function<void(ApprovalQueueTest&, QueueItem&)> arrange;
        Outcome expected;
        std::optional<std::string> sent;  // the deny reason that reached the harness
    };
    const ApprovalID id{"a1"};
    // Changes the caller's copy of the row and nothing else, which shows that decide goes by the
    // flag on the item it is handed.
    const auto cannotResolve = [](ApprovalQueueTest&, QueueItem& item) { item.canResolveHere = false; };
    const auto busy = [](ApprovalQueueTest& test, QueueItem&) {
        test.store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    };
    // The row still says that reasons are delivered; the adapter has changed since. The expected
    // failure shows that the capability is checked again when the decision is made.
    const auto noReasons = [](ApprovalQueueTest& test, QueueItem&) {
        AdapterCapabilities capabilities = fullCapabilities();
        capabilities.deliversDecisionReason = false;
        test.codex->setCapabilities(capabilities);
    };
    const Outcome unavailableOutcome{Outcome::ResolutionUnavailable{
        {id}, "Codex", SessionLocation{.workingDirectory = location("repo/src")}}};
    // Cases with two grounds for failing pin the order of the checks. A destructive approval that
    // also cannot be resolved here reports the danger, and a two-line reason through a harness
    // without reasons reports the harness. An empty risk counts as destructive, so an approval
    // never goes through on missing information.
    const std::vector<Case> cases = {
        {"approve an unclassified approval",
         "git status",
         approve,
         {},
         {},
         resolved(id, approvedResolution),
         {}},
        {"approve a destructive approval",
         "rm -rf build",
         approve,
         {},
         {},
         {Outcome::RefusedDestructive{{id}}},
         {}},
        {"a destructive approval is refused before the harness is asked",
         "rm -rf build",
         approve,
         {},
         cannotResolve,
         {Outcome::RefusedDestructive{{id}}},
         {}},
        {"approve an approval of unknown risk",
         "git status",
         approve,
         {},
         [](ApprovalQueueTest&, QueueItem& item) { item.risk.reset(); },
         {Outcome::RefusedDestructive{{id}}},
         {}},
        {"approve one that only its harness can answer",
         "git status",
         approve,
         {},
         cannotResolve,
         unavailableOutcome,
         {}},
        {"deny with the default text",
         "rm -rf build",
         deny(defaultDeny),
         {},
         {},
         resolved(id, deniedResolution),
         defaultDeny},
        {"deny with the default text while busy, without an instruction",
         "ls",
         deny(defaultDeny),
         {},
         busy,
         resolved(id, deniedResolution),
         defaultDeny},
        {"deny with the default text while busy, with an instruction",
         "ls",
         deny(defaultDeny),
         {},
         [](ApprovalQueueTest& test, QueueItem&) {
             test.store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
             // Busy alone keeps the default text, as the case before shows; only together with an
             // instruction is it replaced. A typed reason is sent unchanged, with its outer
             // spaces.
             test.busyInstruction = "In a meeting; try again later.";
         },
         resolved(id, deniedResolution),
         "In a meeting; try again later."},
        {"a typed reason goes as typed",
         "ls",
         deny("  not now "),
         {},
         {},
         resolved(id, deniedResolution),
         "  not now "},
        {"a typed reason through a harness without reasons fails before the reason is checked",
         "ls",
         deny("two\nlines"),
         {},
         noReasons,
         failed(id, "This adapter does not deliver denial reasons."),
         {}},
        {"a typed reason of two lines", "ls", deny("two\nlines"), {}, {}, failed(id, requirementText), {}},
        {"approve said to carry a reason", "ls", approve, true, {}, failed(id, requirementText), {}},
        {"a typed reason for one that only its harness can answer",
         "ls",
         deny("later"),
         {},
         cannotResolve,
         unavailableOutcome,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalQueueTest& test = *this;
        // All cases reuse the id a1 and one fixture, so the answered requests, status,
        // capabilities, sent decisions and instruction are reset first. Whatever is left over
        // would decide the next case.
        forgetAnsweredRequests();
        store->setOwnerStatus(OwnerStatus::available, std::nullopt);
        codex->setCapabilities(fullCapabilities());
        codex->resolved.clear();
        busyInstruction.reset();
        block(approval(id.rawValue, c.command));
        // The row is built under full capabilities and an available owner, before arrange runs, so
        // a case starts from a good row that has since gone stale.
        QueueItem item = row(id);
        if (c.arrange) c.arrange(test, item);

        EXPECT_EQ(queue->decide(item, c.decision, ResolutionRoute::owner, c.reasonGiven), c.expected);
        const bool ended = std::holds_alternative<Outcome::Resolved>(c.expected.value);
        // One delivery when the request ended and none otherwise: each refusal in the table has to
        // come before the harness is contacted.
        EXPECT_EQ(codex->resolved.size(), ended ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sentDenials(), std::vector<std::string>{*c.sent});
        }
        // The row goes only when the request was resolved; a refusal leaves it for another try.
        EXPECT_EQ(rowIDs().empty(), ended);
        // A refused case leaves a1 waiting, so it is ended here before the next case adds it
        // again.
        answeredInHarness(id);
    }
}

// A harness such as pi holds a destructive command and cannot ask about it in a prompt of its
// own, so the owner's confirmation is the one way it runs; everywhere else approving a
// destructive command stays refused.
TEST_F(ApprovalQueueTest, OnlyAConfirmedApprovalRunsADestructiveCommandItsHarnessCannotHandBack) {
    struct Case {
        std::string name;
        std::string command;
        bool confirmed;
        bool harnessPassesThrough;
        bool requestGoesBack;  // the adapter can hand this very request back
        std::function<void(QueueItem&)> arrange;
        Outcome expected;
    };
    const ApprovalID id{"a1"};
    const Outcome refused{Outcome::RefusedDestructive{{id}}};
    // Confirmation counts only when both signs of a pass-through are absent: true with false
    // refuses, and so does false with true. It does not lift the other checks, so an unknown risk
    // or a row that cannot be resolved here is still refused. The last case is approved although
    // its row does not offer a confirmed approval, because nothing destructive was found in it.
    const std::vector<Case> cases = {
        {"destructive, no pass-through, confirmed",
         "rm -rf scratch",
         true,
         false,
         false,
         {},
         resolved(id, approvedResolution)},
        {"destructive with options first, confirmed",
         "git -C repo push --force origin main",
         true,
         false,
         false,
         {},
         resolved(id, approvedResolution)},
        {"destructive, no pass-through, not confirmed", "rm -rf scratch", false, false, false, {}, refused},
        {"destructive, a harness that passes requests through, confirmed",
         "rm -rf scratch",
         true,
         true,
         true,
         {},
         refused},
        {"destructive, a harness that passes through but not this request, confirmed",
         "rm -rf scratch",
         true,
         true,
         false,
         {},
         refused},
        {"destructive, this request can go back though the harness declares no pass-through, confirmed",
         "rm -rf scratch",
         true,
         false,
         true,
         {},
         refused},
        {"unknown risk, confirmed", "rm -rf scratch", true, false, false,
         [](QueueItem& item) { item.risk.reset(); }, refused},
        {"destructive, only its harness can answer, confirmed", "rm -rf scratch", true, false, false,
         [](QueueItem& item) { item.canResolveHere = false; }, refused},
        {"no risk found, confirmed", "git status", true, false, false, {}, resolved(id, approvedResolution)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetAnsweredRequests();
        AdapterCapabilities capabilities = fullCapabilities();
        capabilities.passesThroughRequests = c.harnessPassesThrough;
        codex->setCapabilities(capabilities);
        // Decides whether this request can be handed back. Resolving it here does not depend on
        // it, as the first case is approved with it false.
        codex->answersHere = c.requestGoesBack;
        codex->resolved.clear();
        block(approval(id.rawValue, c.command));
        QueueItem item = row(id);
        // Checked before arrange alters the row, because the right side leaves canResolveHere out
        // and describes the row only as the refresh built it.
        EXPECT_EQ(item.allowsConfirmedApproval(),
                  item.risk == OperationRisk::destructive && !c.harnessPassesThrough && !c.requestGoesBack);
        if (c.arrange) c.arrange(item);

        // The unconfirmed path is the ordinary decide call, so the same command is tried through
        // both entries and only one of them can run it.
        const Outcome outcome = c.confirmed ? queue->approveConfirmed(item)
                                            : queue->decide(item, approve, ResolutionRoute::owner);
        EXPECT_EQ(outcome, c.expected);
        const bool ended = std::holds_alternative<Outcome::Resolved>(c.expected.value);
        EXPECT_EQ(anythingApproved(), ended);
        // Checked in the store as well, since a refusal must leave the agent waiting and not
        // quietly drop its request.
        EXPECT_EQ(storeHolds({id}), !ended);
        answeredInHarness(id);
    }
}

TEST_F(ApprovalQueueTest, AQuestionIsNeverApprovedOrDenied) {
    const InputRequest asked = input("q1", {question("pick", {"A"})});
    ask(asked);
    // Approving and denying are both turned down by kind, before the harness hears of it, so the
    // question is still open for a real answer.
    EXPECT_EQ(queue->decide(row(asked.id), approve, ResolutionRoute::owner),
              (Outcome{Outcome::RefusedQuestion{asked.id}}));
    EXPECT_EQ(queue->decide(row(asked.id), deny("no"), ResolutionRoute::owner),
              (Outcome{Outcome::RefusedQuestion{asked.id}}));
    EXPECT_EQ(codex->deliveries(), 0);
}

TEST_F(ApprovalQueueTest, AHarnessThatNoLongerHoldsTheRequestEndsItElsewhere) {
    block(approval("a1", "ls"));
    queue->refresh();
    // Answered in the harness between the refresh and the decision; the queue still shows it.
    codex->failure = AdapterError::requestNoLongerPending({"a1"});
    // The error names this very request, so it is taken as news and not as a failure: somebody
    // answered it in the harness. The row and the stored request both go, or the owner would be
    // asked again about something settled.
    EXPECT_EQ(queue->decideSelected(approve), resolved({"a1"}, elsewhereResolution));
    EXPECT_TRUE(queue->items().empty());
    EXPECT_FALSE(storeHolds({ApprovalID{"a1"}}));

    // The same error about another request, or any other error, fails and changes nothing.
    block(approval("a2", "ls"));
    queue->refresh();
    // The first error names another id, the second has the right text but is about a question, and
    // the third says nothing of pending requests. Only an exact match in kind and id may end the
    // request; otherwise an agent that is still blocked would lose its row.
    for (const AdapterError& error :
         {AdapterError::requestNoLongerPending({"a9"}), AdapterError::inputNoLongerPending({"a2"}),
          AdapterError::io("The harness hung up.")}) {
        codex->failure = error;
        EXPECT_EQ(queue->decideSelected(approve), failed(ApprovalID{"a2"}, error.description()));
        EXPECT_EQ(rowIDs(), std::vector<PendingRequestID>{{ApprovalID{"a2"}}});
    }
    EXPECT_TRUE(storeHolds({ApprovalID{"a2"}}));
}

TEST_F(ApprovalQueueTest, ATypedDenialReasonIsTrimmedAndCheckedBeforeAnythingIsLookedUp) {
    const ApprovalRequest request = approval("a1", "ls");
    block(request);
    queue->refresh();
    // A request that arrives now would show up at the next refresh.
    block(approval("a2", "ls", 1500));

    struct Case {
        std::string name;
        std::string reason;
    };
    // Length counts after trimming: the last reason has 1,003 characters as typed and 1,001
    // without its outer spaces, one over the limit.
    const std::vector<Case> refused = {
        {"spaces only", "   "},
        {"a line break between two words", "stop\nnow"},
        {"1,001 characters after trimming", " " + std::string(1001, 'x') + " "},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queue->denySelected({request}, c.reason), failed(ApprovalID{"a1"}, requirementText));
    }
    // a2 is in the store but not in the rows, which proves that a bad reason is turned down before
    // the queue refreshes.
    EXPECT_EQ(queue->items().size(), 1u);  // not refreshed
    EXPECT_EQ(codex->deliveries(), 0);

    // Here the outer spaces are removed before sending, unlike in decide, which passes a typed
    // reason on as it stands.
    EXPECT_EQ(queue->denySelected({request}, "  stop  "), resolved({"a1"}, deniedResolution));
    EXPECT_EQ(sentDenials(), std::vector<std::string>{"stop"});
    EXPECT_FALSE(storeHolds({ApprovalID{"a1"}}));

    // Exactly 1,000 characters is still accepted. The test never refreshes for a2; denySelected
    // finds it by itself.
    EXPECT_EQ(queue->denySelected({approval("a2", "ls", 1500)}, std::string(1000, 'y')),
              resolved({"a2"}, deniedResolution));
}

TEST_F(ApprovalQueueTest, ADenialWithAReasonNeedsAPendingApprovalWhoseHarnessTakesReasons) {
    const ApprovalRequest request = approval("a1", "ls");
    const InputRequest asked = input("q1", {question("pick", {"A"})});
    block(request);
    ask(asked);
    queue->refresh();

    EXPECT_EQ(queue->denySelected({asked}, "no"), failed(asked.id, noReasonFromHereText));
    // Another session's request with the same id is not this one.
    ApprovalRequest otherSession = request;
    // The id a1 is unchanged and only the session differs, so a match on the id alone would deny
    // the wrong agent's request.
    otherSession.session.native = "s2";
    EXPECT_EQ(queue->denySelected({otherSession}, "no"),
              failed(ApprovalID{"a1"}, "This request is no longer pending."));

    AdapterCapabilities capabilities = fullCapabilities();
    capabilities.deliversDecisionReason = false;
    // The row was built while reasons were still delivered. The call has to notice the change, or
    // the owner's text would be lost on the way.
    codex->setCapabilities(capabilities);
    EXPECT_EQ(queue->denySelected({request}, "no"), failed(ApprovalID{"a1"}, noReasonFromHereText));

    // Answered in the harness after the row was shown.
    codex->setCapabilities(fullCapabilities());
    // Capabilities were restored first, so the failure can come only from the request having gone.
    answeredInHarness(request.id);
    EXPECT_EQ(queue->denySelected({request}, "no"),
              failed(ApprovalID{"a1"}, "This request is no longer pending."));
    EXPECT_EQ(codex->deliveries(), 0);
}

TEST_F(ApprovalQueueTest, AllowByRuleSavesTheRuleAndApprovesThroughIt) {
    const ApprovalRequest first = approval("a1", "git status", 1000);
    const ApprovalRequest second = approval("a2", "git status", 1100);
    block(first);
    block(second);

    // The rule is stored first and the approval then goes through it, which is why the rule
    // already has a time of last use afterwards.
    EXPECT_EQ(queue->allowByRule({first}, ApprovalRuleMatch::exact), resolved({"a1"}, approvedResolution));
    ASSERT_EQ(rules->snapshot().rules.size(), 1u);
    const ApprovalRule rule = rules->snapshot().rules[0];
    EXPECT_EQ(rule.command, "git status");
    EXPECT_EQ(rule.harnessName, "Codex");
    // Exact equality relies on the fixture's clock standing still between the approval and this
    // line.
    EXPECT_EQ(rule.lastUsedAt, clock->now());
    EXPECT_EQ(codex->resolved.size(), 1u);
    // The second one waits until it is allowed too, and then saves no second rule.
    EXPECT_EQ(rowIDs(), std::vector<PendingRequestID>{{second.id}});

    // The stored rule already covers this command, so it is reused: the count stays 1 and the id
    // is the same, while the harness gets its second approval.
    EXPECT_EQ(queue->allowByRule({second}, ApprovalRuleMatch::exact), resolved({"a2"}, approvedResolution));
    EXPECT_EQ(rules->snapshot().rules.size(), 1u);
    EXPECT_EQ(rules->snapshot().rules[0].id, rule.id);
    EXPECT_EQ(codex->resolved.size(), 2u);
    EXPECT_FALSE(anythingDenied());
}

TEST_F(ApprovalQueueTest, AllowByRuleRefusesWhatNoRuleMayAnswer) {
    const ApprovalRequest destructive = approval("a1", "rm -rf build");
    const InputRequest asked = input("q1", {question("pick", {"A"})});
    block(destructive);
    ask(asked);
    EXPECT_FALSE(row(destructive.id).offersRule());

    // The row does not offer a rule, but the call checks again by itself and does not rely on the
    // caller having respected that.
    EXPECT_EQ(queue->allowByRule({destructive}, ApprovalRuleMatch::prefix),
              failed(ApprovalID{"a1"}, noRuleText));
    EXPECT_EQ(queue->allowByRule({asked}, ApprovalRuleMatch::exact), failed(asked.id, noRuleText));
    // The harness sent the request again with another summary: not the row shown.
    block(approval("a2", "git status"));
    ApprovalRequest resent = approval("a2", "git status");
    // The id, session and command all match; the changed summary alone is enough to refuse,
    // because the owner has to have seen the request that gets approved.
    resent.summary = "Check the tree";
    EXPECT_EQ(queue->allowByRule({resent}, ApprovalRuleMatch::exact), failed(ApprovalID{"a2"}, noRuleText));
    EXPECT_TRUE(rules->snapshot().rules.empty());
    // Looks at the persistence as well as the rules in memory, so a rule written and then dropped
    // would be noticed.
    EXPECT_TRUE(rulePersistence->saved.empty());
    EXPECT_EQ(codex->deliveries(), 0);

    // The rule store reads this status when it is asked to save. Its refusal comes back behind the
    // words that say nothing was saved, so the owner can tell it from a rule saved but not used.
    ruleStatus = OwnerStatus::away;
    EXPECT_EQ(queue->allowByRule({approval("a2", "git status")}, ApprovalRuleMatch::exact),
              failed(ApprovalID{"a2"},
                     "Rule was not saved: Rules are unavailable while Glimagents is paused or the owner is "
                     "Away or Off."));
    EXPECT_TRUE(rules->snapshot().rules.empty());

    // Without a rule store, nothing is looked up.
    ApprovalQueue withoutRules(store, resolver, RiskClassifier{}, {}, nullptr, clock);
    EXPECT_EQ(withoutRules.allowByRule({approval("a2", "git status")}, ApprovalRuleMatch::exact),
              failed(ApprovalID{"a2"}, noRuleText));
    // Still no rows after the call, so it gave up before refreshing.
    EXPECT_TRUE(withoutRules.items().empty());
    // Giving a status to a queue without a rule store has no effect: its rows still carry no rule
    // context.
    withoutRules.setRuleStatusProvider([] { return OwnerStatus::available; });
    EXPECT_TRUE(withoutRules.refresh()[0].ruleContext == std::nullopt);
}

TEST_F(ApprovalQueueTest, ARuleSavedWhileTheRequestOrStatusChangedStaysSavedUnused) {
    struct Case {
        std::string name;
        // Runs inside the save, between the check that allowed the rule and the approval that
        // should use it. That gap is what the first two cases are about.
        std::function<void(ApprovalQueueTest&)> duringSave;
        std::optional<AdapterError> failure;
        std::string expected;
    };
    // Saving and approving are two steps, and the first is not undone when the second fails, so
    // the texts say that the rule was saved. In the last case the error about a1 is not reported
    // as an answer given elsewhere, as decide would do; the owner is told to check the queue.
    const std::vector<Case> cases = {
        {"the owner switches to off while the rule is saved",
         [](ApprovalQueueTest& test) { test.ruleStatus = OwnerStatus::off; }, std::nullopt,
         "Rule saved; the request or owner status changed before approval."},
        {"the harness answers it while the rule is saved",
         [](ApprovalQueueTest& test) { test.answeredInHarness(ApprovalID{"a1"}); }, std::nullopt,
         "Rule saved; the request or owner status changed before approval."},
        {"the harness no longer holds it when the rule approves it",
         {},
         AdapterError::requestNoLongerPending({"a1"}),
         "Rule saved, but this request could not be approved. Check the queue or remove the rule in "
         "Settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalQueueTest& test = *this;
        forgetAnsweredRequests();
        rulePersistence->saved.clear();
        // Built after the saved list is cleared. A rule left from the case before would match the
        // same command, and nothing would be saved.
        rules = std::make_shared<ApprovalRuleStore>(rulePersistence, clock);
        ruleStatus = OwnerStatus::available;
        rules->setStatusProvider([this] { return ruleStatus; });
        // The queue holds the rule store it was constructed with, so a new store needs a new
        // queue.
        queue = std::make_unique<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
        // Captures the loop's case by reference, so the hook is valid for this round only and is
        // taken off again before the round ends.
        rulePersistence->duringSave = [&test, &c] {
            if (c.duringSave) c.duringSave(test);
        };
        codex->failure = c.failure;
        codex->resolved.clear();
        const ApprovalRequest request = approval("a1", "git status");
        block(request);

        EXPECT_EQ(queue->allowByRule({request}, ApprovalRuleMatch::exact),
                  failed(ApprovalID{"a1"}, c.expected));
        // Exactly one save, and the rule is still there: it stays, but has no time of last use
        // because it approved nothing.
        ASSERT_EQ(rulePersistence->saved.size(), 1u);
        EXPECT_EQ(rules->snapshot().rules[0].lastUsedAt, std::nullopt);
        EXPECT_FALSE(anythingApproved());
        rulePersistence->duringSave = nullptr;
        codex->failure.reset();
        answeredInHarness(request.id);
    }
}

TEST_F(ApprovalQueueTest, PassThroughHandsTheRequestBackAndForgetsItsHalfMadeAnswer) {
    EXPECT_EQ(queue->passThroughSelected(), Outcome{Outcome::NothingSelected{}});

    const InputRequest asked = input("q1", {question("pick", {"A"}), question("more", {"B"})});
    ask(asked);
    // One of two questions is answered, so the choice is held and not sent. Handing the request
    // back must drop it, or it would linger under an id the queue no longer shows.
    queue->chooseOption(row(asked.id), "pick", 0);
    // No row was selected by hand; the selection rests on the first row.
    EXPECT_EQ(queue->passThroughSelected(), (Outcome{Outcome::PassedThrough{{asked.id}}}));
    EXPECT_EQ(codex->passedThrough, std::vector<PendingRequest>{{asked}});
    EXPECT_TRUE(queue->selections(asked.id).empty());
    EXPECT_TRUE(queue->items().empty());
    EXPECT_FALSE(storeHolds({asked.id}));

    block(approval("a1", "ls"));
    QueueItem item = row(ApprovalID{"a1"});
    codex->failure = AdapterError::io("The harness hung up.");
    // An ordinary failure keeps the request, so the same item can be tried again below.
    EXPECT_EQ(queue->passThrough(item), failed(ApprovalID{"a1"}, "The harness hung up."));
    EXPECT_EQ(rowIDs(), std::vector<PendingRequestID>{{ApprovalID{"a1"}}});
    codex->failure = AdapterError::requestNoLongerPending({"a1"});
    // Treated as in decide: the harness no longer holds this request, so it counts as resolved
    // elsewhere.
    EXPECT_EQ(queue->passThrough(item), resolved({"a1"}, elsewhereResolution));
    EXPECT_TRUE(rowIDs().empty());

    codex->failure.reset();
    block(approval("a2", "ls"));
    codex->answersHere = false;
    item = row(ApprovalID{"a2"});
    EXPECT_FALSE(item.canPassThroughHere);
    EXPECT_EQ(queue->passThrough(item),
              (Outcome{Outcome::ResolutionUnavailable{
                  {ApprovalID{"a2"}}, "Codex", SessionLocation{.workingDirectory = location("repo/src")}}}));
    // Still the one from q1: neither the failed attempts on a1 nor the unavailable a2 were
    // recorded as handed back.
    EXPECT_EQ(codex->passedThrough.size(), 1u);
}

TEST_F(ApprovalQueueTest, PassThroughPendingActsOnlyWhileTheFreshSnapshotStillCallsForIt) {
    block(approval("a1", "ls"));
    const QueueItem item = row(ApprovalID{"a1"});
    // The request is pending and could be handed back; what is missing is the session's
    // pass-through mode, and that alone stops the call.
    EXPECT_EQ(queue->passThroughPending(item),
              Outcome{Outcome::NothingSelected{}});  // not in pass-through mode
    ASSERT_TRUE(store->setPassthrough(session, true));

    for (const OwnerStatus status : {OwnerStatus::busy, OwnerStatus::away, OwnerStatus::off}) {
        SCOPED_TRACE(std::string(toString(status)));
        store->setOwnerStatus(status, std::nullopt);
        // The item is the same as before and was built while the owner was available, so the
        // status has to come from the store at the time of the call.
        EXPECT_EQ(queue->passThroughPending(item), Outcome{Outcome::NothingSelected{}});
        store->setOwnerStatus(OwnerStatus::available, std::nullopt);
        // Set again for the next round, whatever the status changes did to it. Without the mode,
        // the result could be due to its absence and the status would not be tested.
        ASSERT_TRUE(store->setPassthrough(session, true));
    }
    EXPECT_TRUE(codex->passedThrough.empty());

    EXPECT_EQ(queue->passThroughPending(item), (Outcome{Outcome::PassedThrough{{ApprovalID{"a1"}}}}));
    // The same item again: the request is no longer pending.
    EXPECT_EQ(queue->passThroughPending(item), Outcome{Outcome::NothingSelected{}});
    // The repeated call sent nothing, so an old item can be offered twice without a second
    // hand-over.
    EXPECT_EQ(codex->passedThrough.size(), 1u);
}

TEST_F(ApprovalQueueTest, AwayAndOffDenyApprovalsWithTheStandingInstructionAndTheRepeatText) {
    Configuration configuration;
    block(approval("a1", "npm publish"));
    // The resolution names the status, so a denial sent in the owner's absence can be told from
    // one the owner made.
    EXPECT_EQ(queue->answerByStatus(row(ApprovalID{"a1"}), OwnerStatus::away, configuration),
              resolved({"a1"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::away}}));
    EXPECT_EQ(sentDenials(), std::vector<std::string>{awayApprovalText});
    // The command is noted as owed work, which lets the owner see later what was held back.
    EXPECT_EQ(owed().deniedOperations, std::vector<std::string>{"npm publish"});

    // The agent tries the same operation again in the same turn; the owner's own text is not used.
    configuration.standingInstructions["off"] = StandingInstructions{.approval = "Go home."};
    // The same command as a1, so the repeat text is sent although the status is now off and an
    // instruction for off exists. A repeat is recognised by the operation and not by the status
    // that first denied it.
    block(approval("a2", "npm publish", 1200));
    EXPECT_EQ(queue->answerByStatus(row(ApprovalID{"a2"}), OwnerStatus::off, configuration),
              resolved({"a2"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::off}}));
    // Another operation gets the owner's own instruction.
    block(approval("a3", "npm test", 1300));
    EXPECT_EQ(queue->answerByStatus(row(ApprovalID{"a3"}), OwnerStatus::off, configuration),
              resolved({"a3"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::off}}));
    // A caller's texts replace the configuration's, unless the repeat rule applies.
    block(approval("a4", "make", 1400));
    block(approval("a5", "npm test", 1500));
    // Returns a different text for each kind, so a queue that asked for the wrong kind would show
    // up in the list below.
    const auto custom = [](RequestKind kind) {
        return kind == RequestKind::approval ? "Custom." : "Custom?";
    };
    queue->answerAgainByStatus(row(ApprovalID{"a4"}), OwnerStatus::away, custom);
    queue->answerAgainByStatus(row(ApprovalID{"a5"}), OwnerStatus::away, custom);
    // In order: npm publish is new, then repeated under off; npm test is new and gets the owner's
    // text; make is new and gets the caller's; npm test again is a repeat, now under away. The
    // repeat rule therefore outranks both the configuration and the caller.
    EXPECT_EQ(sentDenials(),
              (std::vector<std::string>{awayApprovalText, offRepeatText, "Go home.", "Custom.",
                                        "Still away \u2014 stop retrying this. End the turn now, "
                                        "listing what is owed."}));
    EXPECT_FALSE(anythingApproved());
}

TEST_F(ApprovalQueueTest, AwayAndOffDeclineQuestionsWhenTheHarnessCan) {
    Configuration configuration;
    const InputRequest asked = input("q1", {question("pick", {"A"}), question("more", {"B"})});
    ask(asked);
    QueueItem item = row(asked.id);
    queue->chooseOption(item, "pick", 0);

    AdapterCapabilities capabilities = fullCapabilities();
    // The item was built while declining was possible, so this capability too is read when the
    // answer is given. The question stays open and its half-made answer is untouched.
    capabilities.declinesInputRequests = false;
    codex->setCapabilities(capabilities);
    EXPECT_EQ(queue->answerByStatus(item, OwnerStatus::away, configuration),
              (Outcome{Outcome::ResolutionUnavailable{
                  {asked.id}, "Codex", SessionLocation{.workingDirectory = location("repo/src")}}}));
    EXPECT_EQ(codex->deliveries(), 0);

    codex->setCapabilities(fullCapabilities());
    EXPECT_EQ(queue->answerByStatus(item, OwnerStatus::away, configuration),
              (Outcome{Outcome::Declined{asked.id}}));
    ASSERT_EQ(codex->declined.size(), 1u);
    EXPECT_EQ(codex->declined[0].second, awayQuestionText);
    // The option chosen before the owner left must not survive the decline, since the question it
    // belongs to is closed.
    EXPECT_TRUE(queue->partialSelections().empty());
    EXPECT_TRUE(queue->items().empty());
    EXPECT_EQ(owed().declinedQuestions, 1);
}

TEST_F(ApprovalQueueTest, NoStatusEverApproves) {
    Configuration configuration;
    int n = 0;
    for (const OwnerStatus status : allOwnerStatuses) {
        for (const bool isQuestion : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", toString(status), isQuestion ? "question" : "approval"));
            // A new id for each round, because requests under the statuses that hold are never
            // answered and stay in the store beside the later ones.
            const std::string id = fmt::format("r{}", ++n);
            const PendingRequestID pendingID =
                isQuestion ? PendingRequestID{InputRequestID{id}} : PendingRequestID{ApprovalID{id}};
            if (isQuestion) {
                ask(input(id, {question("pick", {"A"})}, 1000 + n));
            } else {
                block(approval(id, "git status", 1000 + n));
            }
            const Outcome outcome = queue->answerByStatus(row(pendingID), status, configuration);
            if (!declines(status)) {
                const std::string hold = status == OwnerStatus::busy
                                             ? "status busy holds \u2014 nothing to answer"
                                             : "status available holds \u2014 nothing to answer";
                EXPECT_EQ(outcome, (Outcome{Outcome::Failed{pendingID, hold}}));
                // Holds as long as the list has the statuses that hold ahead of those that
                // decline; once one has declined, the harness has received something.
                EXPECT_EQ(codex->deliveries(), 0);
            } else if (isQuestion) {
                EXPECT_EQ(outcome, (Outcome{Outcome::Declined{InputRequestID{id}}}));
            } else {
                EXPECT_EQ(outcome, resolved({id}, {ApprovalResolution::DeniedByStatus{status}}));
            }
        }
    }
    EXPECT_FALSE(anythingApproved());
    // Two statuses decline, each with one approval and one question, which makes 4. The other
    // rounds sent nothing.
    EXPECT_EQ(codex->resolved.size() + codex->declined.size(), 4u);
}

TEST_F(ApprovalQueueTest, AnswersByStatusRecheckTheRequestAndTheHarness) {
    Configuration configuration;
    block(approval("a1", "ls"));
    const QueueItem item = row(ApprovalID{"a1"});
    answeredInHarness(ApprovalID{"a1"});
    // The item is a copy and still looks pending; the call finds the request gone and sends no
    // denial for it.
    EXPECT_EQ(queue->answerByStatus(item, OwnerStatus::away, configuration),
              Outcome{Outcome::NothingSelected{}});

    block(approval("a2", "ls"));
    QueueItem unanswerable = row(ApprovalID{"a2"});
    // Changed on the copy only. As with decide, a row that says it cannot be resolved here is not
    // sent, even though the adapter could take it.
    unanswerable.canResolveHere = false;
    EXPECT_EQ(queue->answerByStatus(unanswerable, OwnerStatus::off, configuration),
              (Outcome{Outcome::ResolutionUnavailable{
                  {ApprovalID{"a2"}}, "Codex", SessionLocation{.workingDirectory = location("repo/src")}}}));
    EXPECT_EQ(codex->deliveries(), 0);

    // A denial the harness did not take is not recorded.
    codex->failure = AdapterError::io("The harness hung up.");
    EXPECT_EQ(queue->answerByStatus(row(ApprovalID{"a2"}), OwnerStatus::off, configuration),
              failed(ApprovalID{"a2"}, "The harness hung up."));
    EXPECT_EQ(rowIDs(), std::vector<PendingRequestID>{{ApprovalID{"a2"}}});
    // Work is noted as owed only after the harness accepts the denial. Had the failed try been
    // noted, the next one would count as a repeat and get the harsher text.
    EXPECT_TRUE(owed().isEmpty());
}

}  // namespace
}  // namespace glim
