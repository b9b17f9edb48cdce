/*
 * Drives the in-memory request history through its life: a request enters as pending, a completion
 * moves it to the completed records, and clearing, pruning or merging a document then removes or
 * adds records. Completed records sit in two places, a lookup by id and a list with the newest
 * first, and both must change together. Each test builds its own state, fills it through the calls
 * or by writing straight into pending, and then reads the public containers. Ids that were cleared
 * survive as digests, which is how a forgotten request is kept from coming back.
 */
#include "GlimCore/History/RequestHistoryState.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/tests/HistoryFixtures.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim {
namespace {

using testing::approvalRequest;
using testing::completedRecord;
using testing::historyID;
using testing::historyRecord;
using testing::questionRequest;
using testing::url;

// Times in these tests are offsets in seconds from this instant, so 30 * day is 2,592,000 seconds.
const Date t0{700'000'000};
constexpr double day = 86'400;

// Builds the key the state files a request under. The session is part of it, so equal request ids
// in two sessions stay apart.
RequestRecord::ID idOf(const PendingRequest& request) {
    return {request.session(), request.id()};
}

// The working directory lies below the repository root the tests pass in, so a record's place
// shows which of the two was used.
Agent agentWith(std::optional<sys::Url> repositoryRoot) {
    return Agent(SessionInfo{.id = {{"pi"}, "s1"},
                             .workingDirectory = url("file:///work/app/src"),
                             .repositoryRoot = std::move(repositoryRoot),
                             .startedAt = t0},
                 HarnessID{"pi"}, SpriteVariantID::neutral(), AgentState{AgentState::Idle{}}, t0);
}

// The risk is low and there is no main finding in either variant, so a difference in the headline
// can come only from hidesValues.
RiskClassifier::Assessment assessment(bool hidesValues) {
    return {.risk = OperationRisk::low,
            .finding = std::nullopt,
            .fileFindings = std::vector<RiskClassifier::Finding>{
                {.matched = ".env", .reason = "secrets", .filePath = ".env", .hidesValues = hidesValues}}};
}

TEST(RequestHistoryState, EnteredRecordsTakeTheirHeadlineNameAndPlace) {
    // Differs from both of the agent's directories, so the expected text shows whether the place
    // came from the request or from the agent.
    const std::optional<SessionLocation> whereToGo =
        SessionLocation{.workingDirectory = url("file:///elsewhere")};
    PendingRequest located = approvalRequest("a", t0);
    std::get<ApprovalRequest>(located.value).whereToGo = whereToGo;
    const Agent inRepository = agentWith(url("file:///work/app"));
    const Agent outsideRepository = agentWith(std::nullopt);
    // The name is 150 letters and a line break, and 100 letters are expected: the cut also removes
    // the break, so no escape shows up at the end.
    const HarnessIdentity identity{.id = {"pi"}, .displayName = std::string(150, 'n') + "\n"};
    const HarnessIdentity lineBreak{.id = {"pi"}, .displayName = "Pi\ncoder"};

    struct Case {
        std::string name;
        PendingRequest request;
        // A null pointer stands for an agent or identity that is not known. The others point at
        // the locals above, which outlive the table.
        const Agent* agent;
        const HarnessIdentity* identity;
        std::optional<RiskClassifier::Assessment> assessment;
        std::string headline, harnessName;
        std::optional<std::string> repository;
    };
    // A summary becomes the headline only if it says more than the operation: "ls" is contained in
    // "run ls -l", so a general title replaces it, and which title depends on whether files are
    // named. A summary beside a file whose values must stay hidden is dropped too, since "Shows
    // KEY=1" would put the value in the history. The place is the agent's repository root, then
    // the agent's working directory, then the request's own location, so the agent without a
    // repository gives /work/app/src and not /elsewhere.
    const std::vector<Case> cases = {
        {"question", questionRequest("q", t0), nullptr, nullptr, std::nullopt, "Question", "pi",
         std::nullopt},
        {"summary equal to the operation", approvalRequest("a", t0, "ls", "ls"), nullptr, nullptr,
         std::nullopt, "Approval request", "pi", std::nullopt},
        {"summary containing the operation", approvalRequest("a", t0, "ls", "run ls -l", {"x"}), nullptr,
         nullptr, std::nullopt, "File change approval", "pi", std::nullopt},
        {"summary saying more", approvalRequest("a", t0, "ls", "List files"), nullptr, nullptr, std::nullopt,
         "List files", "pi", std::nullopt},
        {"summary beside a secret file", approvalRequest("a", t0, "cat .env", "Shows KEY=1", {".env"}),
         nullptr, nullptr, assessment(true), "File change approval", "pi", std::nullopt},
        {"summary beside a plain file", approvalRequest("a", t0, "cat .env", "Shows KEY=1", {".env"}),
         nullptr, nullptr, assessment(false), "Shows KEY=1", "pi", std::nullopt},
        {"headline with a line break", approvalRequest("a", t0, "ls", "one\ntwo"), nullptr, nullptr,
         std::nullopt, "one\\u{a}two", "pi", std::nullopt},
        {"long display name", approvalRequest("a", t0), nullptr, &identity, std::nullopt, "Approval request",
         std::string(100, 'n'), std::nullopt},
        {"display name escaped", approvalRequest("a", t0), nullptr, &lineBreak, std::nullopt,
         "Approval request", "Pi\\u{a}coder", std::nullopt},
        {"agent with a repository", approvalRequest("a", t0), &inRepository, nullptr, std::nullopt,
         "Approval request", "pi", "file:///work/app"},
        {"agent without one", located, &outsideRepository, nullptr, std::nullopt, "Approval request", "pi",
         "file:///work/app/src"},
        {"unknown agent", located, nullptr, nullptr, std::nullopt, "Approval request", "pi",
         "file:///elsewhere"},
    };
    for (const Case& c : cases) {
        // A new state for each case is needed because most cases reuse the id "a", and an id that
        // is already known is refused.
        RequestHistoryState state;
        ASSERT_TRUE(
            state.addPending(c.request, c.agent, c.identity, c.assessment, t0.advanced(3), Delivery::live))
            << c.name;
        // at() throws on a missing key, so the assertion above has to stop the test first.
        const RequestRecord& record = state.pending.at(idOf(c.request));
        EXPECT_EQ(record.headline, c.headline) << c.name;
        EXPECT_EQ(record.harnessName, c.harnessName) << c.name;
        EXPECT_EQ(record.repository, c.repository) << c.name;
        // Without an assessment the risk stays absent and is not filled with a default.
        EXPECT_EQ(record.risk, c.assessment ? std::optional(OperationRisk::low) : std::nullopt) << c.name;
        // The two times have different sources: the request's own time gives t0, and the time
        // passed to addPending gives t0 + 3.
        EXPECT_EQ(record.blockedAt, t0) << c.name;
        EXPECT_EQ(record.firstObservedAt, t0.advanced(3)) << c.name;
    }
}

// Takes one id through three states, pending, completed and cleared, and offers the same request
// again in each.
TEST(RequestHistoryState, KnownAndClearedRequestsAreNotEnteredAgain) {
    const PendingRequest request = approvalRequest("a", t0);
    RequestHistoryState state;
    ASSERT_TRUE(state.addPending(request, nullptr, nullptr, std::nullopt, t0, Delivery::live));
    EXPECT_FALSE(state.addPending(request, nullptr, nullptr, std::nullopt, t0.advanced(1), Delivery::live));
    // The refused repeat came one second later and must leave the first observation as it was.
    EXPECT_EQ(state.pending.at(idOf(request)).firstObservedAt, t0);

    ASSERT_TRUE(state.complete(
        idOf(request),
        {.at = t0.advanced(2), .outcome = RequestOutcome::approved, .route = ResolutionRoute::owner}));
    // The id has left pending by now, so the completed record is what keeps it out.
    EXPECT_FALSE(state.addPending(request, nullptr, nullptr, std::nullopt, t0.advanced(3), Delivery::live));
    EXPECT_TRUE(state.pending.empty());

    // Clearing empties the completed records, so from here the refusal has to rest on what the
    // clear remembers.
    state.clear(t0.advanced(4));
    EXPECT_FALSE(
        state.addPending(request, nullptr, nullptr, std::nullopt, t0.advanced(5), Delivery::replayed));
    EXPECT_TRUE(state.pending.empty());
    // A refused replay must not leave a replay mark behind for an id that has no pending record.
    EXPECT_TRUE(state.replayOnly.empty());
}

// One request completed in turn by each report; what the history ends with.
TEST(RequestHistoryState, CompletionsKeepTheFirstUnlessAnUpgradeOrRelinquished) {
    using O = RequestOutcome;
    using R = ResolutionRoute;
    // Times are seconds after t0, and changes is the value complete() should return for that
    // report.
    struct Report {
        double at;
        O outcome;
        R route;
        Delivery delivery = Delivery::live;
        bool changes = true;
    };
    // Kept apart from the reports because the final record can mix them, with the time of the
    // first and the route of a later one.
    struct Expected {
        double completedAt;
        O outcome;
        R route;
    };
    struct Case {
        std::string name;
        std::vector<Report> reports;
        std::optional<Expected> expected;  // none: no completed record
    };
    // An upgrade keeps the first time: harness at 10 and then owner at 20 with the same outcome
    // gives 10 with the owner route. A different outcome from the owner changes nothing, but a
    // status decline refines a harness denial. A relinquished record is replaced whole, time
    // included, so 20 wins over 10. An ending at -50 is moved up to 0, when the request was
    // raised. A replayed ending at 2 precedes the first observation at 3, so the request stops
    // waiting without a completed record, while one at 4 is recorded.
    const std::vector<Case> cases = {
        {"harness then owner, same outcome",
         {{10, O::approved, R::harness}, {20, O::approved, R::owner}},
         Expected{10, O::approved, R::owner}},
        {"harness then owner, other outcome",
         {{10, O::approved, R::harness}, {20, O::denied, R::owner, Delivery::live, false}},
         Expected{10, O::approved, R::harness}},
        {"harness denial then status decline",
         {{10, O::denied, R::harness}, {20, O::declined, R::status}},
         Expected{10, O::declined, R::status}},
        {"owner then harness",
         {{10, O::approved, R::owner}, {20, O::approved, R::harness, Delivery::live, false}},
         Expected{10, O::approved, R::owner}},
        {"harness then harness",
         {{10, O::approved, R::harness}, {5, O::approved, R::harness, Delivery::live, false}},
         Expected{10, O::approved, R::harness}},
        {"relinquished then answered",
         {{10, O::relinquished, R::relinquished}, {20, O::timedOut, R::timeout}},
         Expected{20, O::timedOut, R::timeout}},
        {"relinquished twice",
         {{10, O::relinquished, R::relinquished},
          {20, O::relinquished, R::relinquished, Delivery::live, false}},
         Expected{10, O::relinquished, R::relinquished}},
        {"ended before it was raised", {{-50, O::approved, R::owner}}, Expected{0, O::approved, R::owner}},
        {"replayed ending from before this launch saw it",
         {{2, O::approved, R::harness, Delivery::replayed}},
         std::nullopt},
        {"replayed ending after it was seen",
         {{4, O::approved, R::harness, Delivery::replayed}},
         Expected{4, O::approved, R::harness}},
    };
    const RequestRecord::ID id = historyID("a");
    for (const Case& c : cases) {
        RequestHistoryState state;
        // Raised at 0 but first observed at 3, so the replayed endings at 2 and 4 fall on either
        // side of the observation.
        state.pending.emplace(id, historyRecord(id, t0, t0.advanced(3)));
        for (const Report& report : c.reports) {
            EXPECT_EQ(state.complete(id, {.at = t0.advanced(report.at),
                                          .outcome = report.outcome,
                                          .route = report.route,
                                          .delivery = report.delivery}),
                      report.changes)
                << c.name;
        }
        // Holds even where no completed record is expected: the early replayed ending still takes
        // the request out of pending.
        EXPECT_TRUE(state.pending.empty()) << c.name;
        // Has to stop the test on a mismatch, because the lookup and front() below need a record
        // to be there.
        ASSERT_EQ(state.completed.size(), c.expected ? 1u : 0u) << c.name;
        ASSERT_EQ(state.ordered.size(), state.completed.size()) << c.name;
        if (!c.expected) continue;
        const CompletedRequest& record = state.completed.at(id);
        // The list holds the same record as the lookup, so an upgrade that reached only one of
        // them would fail here.
        EXPECT_EQ(record, state.ordered.front()) << c.name;
        EXPECT_EQ(record.completedAt, t0.advanced(c.expected->completedAt)) << c.name;
        EXPECT_EQ(record.outcome, c.expected->outcome) << c.name;
        EXPECT_EQ(record.route, c.expected->route) << c.name;
    }
    // An ending for an id that was never pending is refused and creates no record.
    RequestHistoryState empty;
    EXPECT_FALSE(empty.complete(id, {.at = t0, .outcome = O::approved, .route = R::owner}));
}

TEST(RequestHistoryState, OrderedStaysNewestFirstAcrossCompletionsAndUpgrades) {
    RequestHistoryState state;
    // The times arrive out of order, and "c" and "d" share 20, so both the placing and the tie
    // rule are exercised.
    const std::vector<std::pair<std::string, double>> completions = {
        {"a", 30}, {"b", 10}, {"c", 20}, {"d", 20}};
    for (const auto& [name, at] : completions) {
        state.pending.emplace(historyID(name), historyRecord(historyID(name), t0));
        ASSERT_TRUE(state.complete(
            historyID(name),
            {.at = t0.advanced(at), .outcome = RequestOutcome::approved, .route = ResolutionRoute::harness}));
    }
    // Equal times: the newest insertion first.
    std::vector<std::string> order;
    for (const CompletedRequest& record : state.ordered) order.push_back(record.id().request.description());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "c", "b"}));

    // This upgrade is reported at 40 but keeps the original time of 10, so "b" must stay last.
    // Taking the new time would move it to the front.
    ASSERT_TRUE(state.complete(
        historyID("b"),
        {.at = t0.advanced(40), .outcome = RequestOutcome::approved, .route = ResolutionRoute::owner}));
    ASSERT_EQ(state.ordered.size(), 4u);
    EXPECT_EQ(state.ordered.back().id(), historyID("b"));
    EXPECT_EQ(state.ordered.back().route, ResolutionRoute::owner);

    // A full rebuild breaks ties by the id's text instead.
    state.rebuildOrdered();
    // The vector is reused, and without this the old four names would precede the new ones.
    order.clear();
    for (const CompletedRequest& record : state.ordered) order.push_back(record.id().request.description());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d", "b"}));
}

TEST(RequestHistoryState, ClearForgetsAnsweredRecordsAndKeepsWaitingOnes) {
    RequestHistoryState state;
    state.pending.emplace(historyID("a"), historyRecord(historyID("a"), t0));
    state.pending.emplace(historyID("w"), historyRecord(historyID("w"), t0));
    ASSERT_TRUE(state.complete(
        historyID("a"),
        {.at = t0.advanced(1), .outcome = RequestOutcome::approved, .route = ResolutionRoute::owner}));

    // At this point "a" has ended and "w" still waits, so only "a" may be forgotten.
    state.clear(t0.advanced(2));
    EXPECT_TRUE(state.completed.empty());
    EXPECT_TRUE(state.ordered.empty());
    // Only the digest of "a" is kept; "w" gets none, since it must still be able to end.
    EXPECT_EQ(state.clearedHashes, std::set<std::string>{historyID("a").digest()});
    EXPECT_EQ(state.clearedAt, t0.advanced(2));
    EXPECT_TRUE(state.pending.contains(historyID("w")));

    // A second clear in the same instant still moves the clear on.
    state.clear(t0.advanced(2));
    // The clear time must strictly increase, so an equal time is pushed on by a millisecond, from
    // 2 to 2.001.
    EXPECT_EQ(state.clearedAt, t0.advanced(2).advanced(0.001));

    // A cleared request's ending does not come back; one dated at or before the clear adds nothing.
    EXPECT_FALSE(state.complete(
        historyID("a"),
        {.at = t0.advanced(9), .outcome = RequestOutcome::denied, .route = ResolutionRoute::owner}));
    // Returns true because "w" leaves pending, which is a change even though its ending at 2 is
    // not after the clear at 2.001 and no record is made.
    EXPECT_TRUE(state.complete(
        historyID("w"),
        {.at = t0.advanced(2), .outcome = RequestOutcome::approved, .route = ResolutionRoute::owner}));
    EXPECT_TRUE(state.pending.empty());
    EXPECT_TRUE(state.completed.empty());

    // Thirty days after the clear its digests are forgotten.
    EXPECT_FALSE(state.prune(t0.advanced(2 + 30 * day)));
    // The clear stands at 2.001, so at 2 plus thirty days it is a millisecond too young, and one
    // second later it is past the limit.
    EXPECT_TRUE(state.prune(t0.advanced(3 + 30 * day)));
    EXPECT_TRUE(state.clearedHashes.empty());
    // Only the digests expire; the time of the clear stays.
    EXPECT_TRUE(state.clearedAt.has_value());
}

TEST(RequestHistoryState, MergeKeepsWhatIsInMemoryAndWhatWasCleared) {
    RequestHistoryState state;
    state.pending.emplace(historyID("live"), historyRecord(historyID("live"), t0));
    state.pending.emplace(historyID("mine"), historyRecord(historyID("mine"), t0));
    ASSERT_TRUE(state.complete(
        historyID("mine"),
        {.at = t0.advanced(9), .outcome = RequestOutcome::denied, .route = ResolutionRoute::owner}));
    // Set by hand without a clear time, so only the digest can keep "gone" out: its ending at 20
    // is later than the clear at 1 that the document brings.
    state.clearedHashes.insert(historyID("gone").digest());

    // Each id stands for one conflict. "mine" has ended on both sides, "live" waits in memory but
    // has ended in the document, and "theirs" is both ended and waiting inside the document.
    // "before clear" ended exactly at the document's clear time of 1, and "cleared" is waiting
    // although its digest is listed.
    const OutcomeDocument file = OutcomeDocument::make(
        {completedRecord(historyID("mine"), t0.advanced(5)),
         completedRecord(historyID("live"), t0.advanced(5)),
         completedRecord(historyID("theirs"), t0.advanced(20)),
         completedRecord(historyID("gone"), t0.advanced(20)),
         completedRecord(historyID("before clear"), t0.advanced(1))},
        {historyRecord(historyID("waiting"), t0), historyRecord(historyID("theirs"), t0),
         historyRecord(historyID("cleared"), t0)},
        t0.advanced(1), std::vector<std::string>{historyID("cleared").digest()});
    state.merge(file, t0.advanced(30));

    // The state had no clear of its own, so it takes over the document's.
    EXPECT_EQ(state.clearedAt, t0.advanced(1));
    EXPECT_TRUE(state.clearedHashes.contains(historyID("cleared").digest()));
    EXPECT_EQ(state.completed.at(historyID("mine")).outcome, RequestOutcome::denied);
    EXPECT_TRUE(state.completed.contains(historyID("theirs")));
    EXPECT_FALSE(state.completed.contains(historyID("gone")));
    EXPECT_FALSE(state.completed.contains(historyID("before clear")));
    // An id waits or has ended, never both.
    EXPECT_FALSE(state.completed.contains(historyID("live")));
    // The pending record in memory wins over the document's ending.
    EXPECT_TRUE(state.pending.contains(historyID("live")));
    EXPECT_TRUE(state.pending.contains(historyID("waiting")));
    // Within the document it is the other way round: the ending wins over the waiting record.
    EXPECT_FALSE(state.pending.contains(historyID("theirs")));
    EXPECT_FALSE(state.pending.contains(historyID("cleared")));
    ASSERT_EQ(state.ordered.size(), 2u);
    // "theirs" ended at 20 and "mine" at 9, so the merged record goes in front.
    EXPECT_EQ(state.ordered.front().id(), historyID("theirs"));
}

TEST(RequestHistoryState, PruneDropsWhatIsOlderThanThirtyDays) {
    RequestHistoryState state;
    const Date now = t0.advanced(40 * day);
    // Equals t0 plus ten days. The records below lie one second before it or exactly on it.
    const Date cutOff = now.advanced(-30 * day);
    state.pending.emplace(historyID("old"), historyRecord(historyID("old"), cutOff.advanced(-1)));
    state.pending.emplace(historyID("edge"), historyRecord(historyID("edge"), cutOff));
    // Marked by hand so that pruning can be seen to drop a replay mark together with its pending
    // record.
    state.replayOnly = {historyID("old"), historyID("edge")};
    // The merge is given t0, ten days before the cut-off, so the old record is still there for
    // prune to remove.
    state.merge(OutcomeDocument::make({completedRecord(historyID("done old"), cutOff.advanced(-1)),
                                       completedRecord(historyID("done edge"), cutOff)},
                                      {}, std::nullopt, std::nullopt),
                t0);
    ASSERT_EQ(state.completed.size(), 2u);

    // A record exactly thirty days old stays; only an older one goes.
    EXPECT_TRUE(state.prune(now));
    EXPECT_EQ(state.pending.size(), 1u);
    EXPECT_TRUE(state.pending.contains(historyID("edge")));
    EXPECT_EQ(state.replayOnly, std::set<RequestRecord::ID>{historyID("edge")});
    ASSERT_EQ(state.ordered.size(), 1u);
    EXPECT_EQ(state.ordered.front().id(), historyID("done edge"));
    // The result tells whether anything was removed, and a second run at the same time finds
    // nothing.
    EXPECT_FALSE(state.prune(now));
}

TEST(RequestHistoryState, NeverHoldsMoreThanFiftyThousandCompletions) {
    std::vector<CompletedRequest> records;
    // The loop includes the limit itself, which gives one record too many. They are a second
    // apart, so "r0" is clearly the oldest.
    for (std::size_t i = 0; i <= RequestHistoryState::recordLimit; ++i)
        records.push_back(
            completedRecord(historyID("r" + std::to_string(i)), t0.advanced(static_cast<double>(i))));
    RequestHistoryState state;
    state.merge(OutcomeDocument::make(records, {}, std::nullopt, std::nullopt), t0);
    ASSERT_EQ(state.completed.size(), RequestHistoryState::recordLimit);
    EXPECT_FALSE(state.completed.contains(historyID("r0")));
    EXPECT_EQ(state.ordered.size(), RequestHistoryState::recordLimit);
    EXPECT_EQ(state.ordered.back().id(), historyID("r1"));

    // One more completion drops the oldest at once.
    state.pending.emplace(historyID("new"), historyRecord(historyID("new"), t0));
    ASSERT_TRUE(state.complete(
        historyID("new"),
        {.at = t0.advanced(1e6), .outcome = RequestOutcome::approved, .route = ResolutionRoute::owner}));
    // The count stays at the limit: "new" enters at the front, "r1" leaves at the back and "r2"
    // becomes the oldest.
    EXPECT_EQ(state.completed.size(), RequestHistoryState::recordLimit);
    EXPECT_FALSE(state.completed.contains(historyID("r1")));
    EXPECT_EQ(state.ordered.front().id(), historyID("new"));
    EXPECT_EQ(state.ordered.back().id(), historyID("r2"));
}

TEST(RequestHistoryState, ReplayOnlyRecordsAreShownButNeverSaved) {
    RequestHistoryState state;
    ASSERT_TRUE(state.addPending(approvalRequest("replayed", t0), nullptr, nullptr, std::nullopt, t0,
                                 Delivery::replayed));
    ASSERT_TRUE(
        state.addPending(approvalRequest("live", t0), nullptr, nullptr, std::nullopt, t0, Delivery::live));
    // Set directly, to show that the snapshot carries the error along with the records.
    state.persistenceError = "broken";

    const OutcomeHistorySnapshot snapshot = state.snapshot();
    // The snapshot includes the replayed request, while the document below leaves it out.
    EXPECT_EQ(snapshot.pending.size(), 2u);
    EXPECT_EQ(snapshot.persistenceError, "broken");

    const OutcomeDocument document = state.document();
    EXPECT_EQ(document.version, 1);
    // Must stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(document.pending.size(), 1u);
    EXPECT_EQ(document.pending.front().id.request.description(), "live");
    EXPECT_EQ(document.clearedRequestHashes, std::vector<std::string>{});
}

}  // namespace
}  // namespace glim
