/*
 * Checks how a store of agent events keeps a history of requests that wait for an answer and of
 * requests that have ended. Small builder functions make events, which a test feeds to a store
 * from the fixture; the test then ends the requests and reads the result from a snapshot. A
 * request sits in the history's pending list until something ends it, and then moves to its
 * records with an outcome and a route. Tests of persistence build one store after another on the
 * same temporary directory, so the file is the only thing those stores share. Such a test restores
 * the history before it expects earlier entries, and flushes before it checks the result of a
 * save.
 */
#include "GlimCore/Store/AgentStore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;

// The origin of time for the tests: events carry this moment unless told otherwise, and later
// moments are written as seconds added to it.
const Date start = Date::fromUnixSeconds(1'767'268'800);  // noon UTC
const HarnessID codex{"codex"};
const std::string readFailure(AnsweredHistory::readFailure);
const std::string saveFailure(LocalOutcomePersistence::saveFailure);

SessionID session(const std::string& native) {
    return {codex, native};
}

// The one time given fills both timestamp and observedAt, so events built here cannot show a
// difference between the two. A test that needs them apart has to set the fields itself.
AgentEvent event(const std::string& native, AgentEventKind kind, Date at = start,
                 Delivery delivery = Delivery::live) {
    return AgentEvent{.session = session(native),
                      .kind = std::move(kind),
                      .timestamp = at,
                      .observedAt = at,
                      .delivery = delivery};
}

// The working directory lies one level below the repository root, so a test can tell which of the
// two the history stores. The depth also matters to the relative paths used in the risk checks.
AgentEvent started(const std::string& native) {
    return event(
        native,
        {AgentEventKind::SessionStarted{{.id = session(native),
                                         .workingDirectory = sys::parseUrl("file:///work/app/src").value(),
                                         .repositoryRoot = sys::parseUrl("file:///work/app").value(),
                                         .startedAt = start}}});
}

// The default operation is one the store rates as destructive. Tests that look at another source
// of risk pass a milder operation, so the default does not decide the result.
ApprovalRequest approval(const std::string& id, const std::string& native = "s",
                         std::string operation = "rm -rf build") {
    return ApprovalRequest{
        .id = {id}, .session = session(native), .operation = std::move(operation), .requestedAt = start};
}

InputRequest question(const std::string& id, const std::string& native = "s") {
    return InputRequest{.id = {id}, .session = session(native), .requestedAt = start};
}

// The session comes from the request itself, so the event and the request it carries cannot name
// different sessions.
AgentEvent blocked(const ApprovalRequest& request, Delivery delivery = Delivery::live) {
    return event(request.session.native, {AgentEventKind::Blocked{request}}, start, delivery);
}

AgentEvent asked(const InputRequest& request) {
    return event(request.session.native, {AgentEventKind::InputRequested{request}});
}

// Finds a record by the text of its request id alone; the session is not compared. The result
// points into the snapshot's history, so keep the snapshot in a named variable while using it.
// Null means that no record has that id.
const CompletedRequest* recordOf(const Snapshot& snapshot, const std::string& request) {
    for (const CompletedRequest& record : snapshot.outcomeHistory->records) {
        if (record.id().request.description() == request) return &record;
    }
    return nullptr;
}

// Copies the ids out in the order the history holds them, so it is fine to pass a temporary
// snapshot, as many tests do. Comparing the whole vector checks the number and order of entries as
// well as their names.
std::vector<std::string> pendingNames(const Snapshot& snapshot) {
    std::vector<std::string> names;
    for (const RequestRecord& record : snapshot.outcomeHistory->pending)
        names.push_back(record.id.request.description());
    return names;
}

// Reads what the store publishes until a snapshot satisfies `done`; false after a generous bound.
bool publishedEventually(AsyncStream<Snapshot>::Stream& published,
                         const std::function<bool(const Snapshot&)>& done) {
    // The limit is 1000 rounds with a 10 ms sleep each, so a condition that never holds fails
    // after roughly ten seconds and does not hang the run.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Takes the snapshots already waiting before it sleeps, because the wanted one may stand
        // behind older ones. Snapshots that do not match are used up and cannot be read again from
        // this stream.
        while (std::optional<Snapshot> snapshot = published.tryNext()) {
            if (done(*snapshot)) return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// GoogleTest builds a new fixture object for each test, so the clock and the stores made here are
// not carried from one test to the next.
class AgentStoreHistoryTest : public ::testing::Test {
protected:
    // Stands 30 seconds after the events' default time, and no test here moves it. A time taken
    // from the clock therefore differs from one taken from an event: start + 30 against start.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start.advanced(30));

    // Without an argument the store gets a null persistence and keeps its history in memory only.
    // Each call gives a separate store, in which the harness is registered first and session "s"
    // has then started.
    std::shared_ptr<AgentStore> makeStore(std::shared_ptr<OutcomePersistence> persistence = nullptr) {
        auto made = AgentStore::make({.historyPersistence = std::move(persistence),
                                      .stallThreshold = 60,
                                      .clock = clock,
                                      .timeZone = TimeZone::named("UTC").value()});
        AdapterCapabilities capabilities;
        capabilities.reportsFilePaths = true;
        // The tab in the display name is deliberate input: the history is expected to hold it in
        // escaped form, as the first test checks.
        made->registerHarness({.id = codex, .displayName = "Codex\tCLI"}, capabilities);
        made->apply(started("s"));
        return made;
    }

    // Each call makes a new object on the given directory, so two stores built this way can pass
    // data to each other only through what is on disk.
    std::shared_ptr<LocalOutcomePersistence> filePersistence(const std::string& directory) {
        return std::make_shared<LocalOutcomePersistence>(directory,
                                                         LocalOutcomePersistence::Options{.clock = clock});
    }
};

// Covers what is copied into a pending entry: the harness name, the repository, a headline and a
// risk. Six requests are raised, each varying one source of these values.
TEST_F(AgentStoreHistoryTest, AWaitingRequestIsRecordedWithItsHarnessPlaceAndRisk) {
    const auto store = makeStore();
    ApprovalRequest longSummary = approval("long", "s", "ls");
    // The line break tests escaping and the 200 letters test the length limit, both in one
    // summary.
    longSummary.summary = "List\n" + std::string(200, 'x');
    ApprovalRequest inside = approval("inside", "s", "edit");
    inside.filePaths = {"main.cpp"};
    ApprovalRequest outside = approval("outside", "s", "edit");
    // Resolved from /work/app/src, the three steps up reach the root, which gives /etc/hosts,
    // outside the repository /work/app. The path main.cpp gives /work/app/src/main.cpp, which is
    // inside. Both requests have the operation "edit", so the path alone makes the risk differ.
    outside.filePaths = {"../../../etc/hosts"};
    for (const ApprovalRequest& request : {approval("rm"), longSummary, inside, outside})
        store->apply(blocked(request));
    store->apply(asked(question("q")));
    // No session named "unknown" was ever started. The request must still be recorded, with the
    // harness name from the registration and with no repository, since that comes from the
    // session.
    store->apply(blocked(approval("stranger", "unknown", "ls")));

    const Snapshot snapshot = store->snapshot();
    EXPECT_TRUE(snapshot.outcomeHistory->records.empty());
    // Keyed by request id so that the checks below do not depend on the order of the pending list.
    // Two entries with the same id would collapse into one and make the size check fail.
    std::map<std::string, RequestRecord> pending;
    for (const RequestRecord& record : snapshot.outcomeHistory->pending)
        pending.emplace(record.id.request.description(), record);
    ASSERT_EQ(pending.size(), 6u);

    const RequestRecord& rm = pending.at("rm");
    EXPECT_EQ(rm.id, (RequestRecord::ID{session("s"), {ApprovalID{"rm"}}}));
    EXPECT_EQ(rm.harnessName, "Codex\\u{9}CLI");
    EXPECT_EQ(rm.repository, "file:///work/app");
    EXPECT_EQ(rm.headline, "Approval request");
    EXPECT_EQ(rm.risk, OperationRisk::destructive);
    // Both times are the event's. Had the store used its clock, they would be start + 30.
    EXPECT_EQ(rm.blockedAt, start);
    EXPECT_EQ(rm.firstObservedAt, start);

    // The limit counts characters after escaping: "List" is 4, the escaped line break is 5 and 151
    // letters remain, 160 in total. The text is cut with no mark at the end.
    EXPECT_EQ(pending.at("long").headline, "List\\u{a}" + std::string(151, 'x'));
    EXPECT_EQ(pending.at("inside").risk, OperationRisk::low);
    EXPECT_EQ(pending.at("inside").headline, "File change approval");
    EXPECT_EQ(pending.at("outside").risk, OperationRisk::destructive);
    EXPECT_EQ(pending.at("q").headline, "Question");
    // A question carries no operation to rate, so its risk is absent, which is different from low.
    EXPECT_EQ(pending.at("q").risk, std::nullopt);
    EXPECT_EQ(pending.at("stranger").repository, std::nullopt);
    EXPECT_EQ(pending.at("stranger").harnessName, "Codex\\u{9}CLI");
}

// A table of cases: raise puts request "r" into the store, end finishes it, and the remaining
// fields say what the single record must hold.
TEST_F(AgentStoreHistoryTest, EachWayARequestEndsIsRecordedWithItsOutcomeAndRoute) {
    const UUID rule = UUID::random();
    // The last three fields have defaults, so a row can stop after its route. Rows are filled by
    // position: one that sets ruleID must also spell out ownerStatus and reasonGiven.
    struct Case {
        std::string name;
        std::function<void(AgentStore&)> raise;
        std::function<void(AgentStore&)> end;
        RequestOutcome outcome;
        ResolutionRoute route;
        std::optional<OwnerStatus> ownerStatus = std::nullopt;
        bool reasonGiven = false;
        std::optional<UUID> ruleID = std::nullopt;
    };
    const auto raiseApproval = [](AgentStore& store) { store.apply(blocked(approval("r"))); };
    const auto raiseQuestion = [](AgentStore& store) { store.apply(asked(question("r"))); };
    // Chosen to differ from both the event time, start, and the clock, start + 30, so a record
    // completed at the wrong one of these times is noticed.
    const Date answeredAt = start.advanced(20);
    const std::vector<Case> cases = {
        {"approved by the owner", raiseApproval,
         [&](AgentStore& store) {
             store.resolveApproval({"r"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                                   answeredAt);
         },
         RequestOutcome::approved, ResolutionRoute::owner},
        {"denied with a reason", raiseApproval,
         [&](AgentStore& store) {
             store.resolveApproval({"r"}, {ApprovalResolution::Denied{}}, ResolutionRoute::owner, true,
                                   answeredAt);
         },
         RequestOutcome::denied, ResolutionRoute::owner, std::nullopt, true},
        {"denied by the status", raiseApproval,
         [&](AgentStore& store) {
             // The caller passes the owner route, yet the expected record says status. The kind of
             // resolution overrides the route argument here, and the outcome becomes declined
             // instead of denied.
             store.resolveApproval({"r"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::off}},
                                   ResolutionRoute::owner, true, answeredAt);
         },
         RequestOutcome::declined, ResolutionRoute::status, OwnerStatus::off, true},
        {"approved in the harness", raiseApproval,
         [&](AgentStore& store) {
             store.apply(event("s", {AgentEventKind::Unblocked{{"r"}, {ApprovalResolution::Approved{}}}},
                               answeredAt));
         },
         RequestOutcome::approved, ResolutionRoute::harness},
        {"passed through", raiseApproval,
         [&](AgentStore& store) { store.resolveRequest({approval("r")}, answeredAt); },
         RequestOutcome::passedThrough, ResolutionRoute::passThrough},
        {"session ended", raiseApproval,
         [&](AgentStore& store) {
             store.apply(event("s", {AgentEventKind::SessionEnded{{EndReason::Finished{}}}}, answeredAt));
         },
         RequestOutcome::sessionEnded, ResolutionRoute::sessionEnd},
        {"session lost", raiseApproval,
         [&](AgentStore& store) {
             // The event is the same as for a finished session, but the reason differs: losing
             // track of a session gives relinquished, not sessionEnded, as both outcome and route.
             store.apply(event("s", {AgentEventKind::SessionEnded{{EndReason::LostTrack{}}}}, answeredAt));
         },
         RequestOutcome::relinquished, ResolutionRoute::relinquished},
        {"approved by a rule", [](AgentStore&) {},
         [&](AgentStore& store) { store.applyApprovedByRule(blocked(approval("r")), rule); },
         RequestOutcome::approved, ResolutionRoute::rule, std::nullopt, false, rule},
        {"question answered", raiseQuestion,
         [&](AgentStore& store) {
             store.resolveInput({"r"}, {InputResolution::Answered{}}, ResolutionRoute::owner, answeredAt);
         },
         RequestOutcome::answered, ResolutionRoute::owner},
        {"question declined by the status", raiseQuestion,
         [&](AgentStore& store) {
             store.resolveInput({"r"}, {InputResolution::DeclinedByStatus{OwnerStatus::away}},
                                ResolutionRoute::owner, answeredAt);
         },
         RequestOutcome::declined, ResolutionRoute::status, OwnerStatus::away},
        {"question passed through", raiseQuestion,
         [&](AgentStore& store) { store.resolveRequest({question("r")}, answeredAt); },
         RequestOutcome::passedThrough, ResolutionRoute::passThrough},
        {"question's session ended", raiseQuestion,
         [&](AgentStore& store) {
             store.apply(event("s", {AgentEventKind::SessionEnded{{EndReason::Finished{}}}}, answeredAt));
         },
         RequestOutcome::sessionEnded, ResolutionRoute::sessionEnd},
    };
    // Each case needs its own store, since the rows reuse the id "r" and expect exactly one
    // record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = makeStore();
        c.raise(*store);
        // A rule answers the request in the same call that reports it, so this case raises nothing
        // and there is no pending entry to see beforehand.
        if (c.name != "approved by a rule") {
            EXPECT_EQ(pendingNames(store->snapshot()), std::vector<std::string>{"r"});
        }
        c.end(*store);
        const Snapshot snapshot = store->snapshot();
        EXPECT_TRUE(snapshot.outcomeHistory->pending.empty());
        // Must be an ASSERT: front() on an empty list is undefined. A failure here leaves the
        // whole test, so later cases do not run.
        ASSERT_EQ(snapshot.outcomeHistory->records.size(), 1u);
        const CompletedRequest& record = snapshot.outcomeHistory->records.front();
        EXPECT_EQ(record.outcome, c.outcome);
        EXPECT_EQ(record.route, c.route);
        EXPECT_EQ(record.ownerStatus, c.ownerStatus);
        EXPECT_EQ(record.reasonGiven, c.reasonGiven);
        EXPECT_EQ(record.ruleID, c.ruleID);
        // The rule case passes no answer time, so the store's clock supplies it: start + 30,
        // although the event itself is stamped start.
        const Date expectedAt = c.name == "approved by a rule" ? clock->now() : answeredAt;
        EXPECT_EQ(record.completedAt, expectedAt);
    }
}

// Guards the handling of repeated events, both while a request still waits and after it has been
// answered.
TEST_F(AgentStoreHistoryTest, AReplayedRequestIsRecordedOnceAndAnAnsweredOneIsIgnored) {
    const auto store = makeStore();
    store->apply(blocked(approval("a")));
    store->apply(blocked(approval("a"), Delivery::replayed));
    store->apply(asked(question("q")));
    store->apply(asked(question("q")));
    // Four events went in but only two ids, "a" and "q". A repeat is ignored whether it is marked
    // as replayed, like the approval, or arrives live, like the question.
    EXPECT_EQ(store->snapshot().outcomeHistory->pending.size(), 2u);

    store->resolveApproval({"a"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                           start.advanced(5));
    const Snapshot answered = store->snapshot();
    // A harness may report the old request again after the answer. That must not reopen it, so
    // approvals, history and agents are compared with the snapshot taken just before.
    store->apply(blocked(approval("a"), Delivery::replayed));
    const Snapshot replayed = store->snapshot();
    EXPECT_TRUE(replayed.approvals.empty());
    EXPECT_EQ(replayed.outcomeHistory, answered.outcomeHistory);
    EXPECT_EQ(replayed.outcomeHistory->records.size(), 1u);
    EXPECT_EQ(replayed.agents, answered.agents);
}

TEST_F(AgentStoreHistoryTest, TheHistoryIsSavedRestoredAndClearedThroughItsFile) {
    TemporaryDirectory directory;
    {
        const auto store = makeStore(filePersistence(directory.path()));
        store->restoreHistory();
        store->apply(blocked(approval("a")));
        store->resolveApproval({"a"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                               start.advanced(5));
        store->apply(blocked(approval("b")));
        // Flushing comes before the error check, since a failed save can show in the snapshot only
        // once the save has been tried.
        store->flushHistory();
        EXPECT_EQ(store->snapshot().outcomeHistory->persistenceError, std::nullopt);
    }

    const auto reader = makeStore(filePersistence(directory.path()));
    auto updates = reader->subscribe();
    // Takes the snapshot that is waiting after subscribing. Without this, the check after the
    // restore could pass on that older one.
    updates.tryNext();
    reader->restoreHistory();
    ASSERT_TRUE(updates.tryNext()) << "a restore publishes";
    Snapshot restored = reader->snapshot();
    ASSERT_NE(recordOf(restored, "a"), nullptr);
    EXPECT_EQ(recordOf(restored, "a")->outcome, RequestOutcome::approved);
    EXPECT_EQ(pendingNames(restored), std::vector<std::string>{"b"});

    // A second restore must do nothing, so that it cannot load the file again over changes made
    // since the first.
    reader->restoreHistory();
    EXPECT_FALSE(updates.tryNext()) << "the history is restored once";

    // Clearing removes finished records only; "b" still waits for an answer and stays pending.
    // True means that the cleared state was also saved, which is why the next store can read it
    // without a flush in between.
    EXPECT_TRUE(reader->clearHistory());
    const Snapshot cleared = reader->snapshot();
    EXPECT_TRUE(cleared.outcomeHistory->records.empty());
    EXPECT_EQ(pendingNames(cleared), std::vector<std::string>{"b"});

    const auto later = makeStore(filePersistence(directory.path()));
    later->restoreHistory();
    EXPECT_TRUE(later->snapshot().outcomeHistory->records.empty());
    // This store never saw "a" answered, and its record is gone from the file. For the replay to
    // be ignored, the saved file must still remember that the request was dealt with.
    later->apply(blocked(approval("a"), Delivery::replayed));
    EXPECT_EQ(pendingNames(later->snapshot()), std::vector<std::string>{"b"})
        << "a cleared request stays out";
}

// A harness that learnt no working directory reports an empty one.
TEST_F(AgentStoreHistoryTest, ARequestFromNoKnownDirectorySavesReloadsAndKeepsLaterSavesWorking) {
    TemporaryDirectory directory;
    // An empty Url stands for the unknown directory, and repositoryRoot is left out, so nothing
    // gives this session a place.
    const auto startedNowhere = [](const std::shared_ptr<AgentStore>& store) {
        store->apply(event(
            "nowhere", {AgentEventKind::SessionStarted{
                           {.id = session("nowhere"), .workingDirectory = sys::Url{}, .startedAt = start}}}));
    };
    {
        const auto store = makeStore(filePersistence(directory.path()));
        store->restoreHistory();
        startedNowhere(store);
        store->apply(blocked(approval("a", "nowhere")));
        store->resolveApproval({"a"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                               start.advanced(5));
        store->apply(blocked(approval("b", "nowhere")));
        store->flushHistory();
        EXPECT_EQ(store->snapshot().outcomeHistory->persistenceError, std::nullopt);
    }

    const auto reader = makeStore(filePersistence(directory.path()));
    reader->restoreHistory();
    const Snapshot restored = reader->snapshot();
    EXPECT_EQ(restored.outcomeHistory->persistenceError, std::nullopt);
    ASSERT_NE(recordOf(restored, "a"), nullptr);
    // The missing place has to come back as no value, not as an empty repository string.
    EXPECT_EQ(recordOf(restored, "a")->request.repository, std::nullopt);
    EXPECT_EQ(pendingNames(restored), std::vector<std::string>{"b"});

    startedNowhere(reader);
    // This store received no event for "b" and knows it only from the restored history. The
    // session is passed along with the request id to say whose request is being answered.
    reader->resolveApproval({"b"}, {ApprovalResolution::Denied{}}, ResolutionRoute::owner, false,
                            start.advanced(6), session("nowhere"));
    reader->flushHistory();
    EXPECT_EQ(reader->snapshot().outcomeHistory->persistenceError, std::nullopt);
    // Loads through a new persistence object, so the counts come from the file and not from the
    // reader's memory. Both requests are now records: "a" from the first store and "b" from this
    // one.
    const OutcomeDocument saved = filePersistence(directory.path())->load();
    EXPECT_EQ(saved.records.size(), 2u);
    EXPECT_TRUE(saved.pending.empty());
}

// With no persistence, restore and flush must leave the existing record alone, and clearing has no
// file that could fail, so it returns true.
TEST_F(AgentStoreHistoryTest, ClearingAHistoryInMemoryAlwaysSucceeds) {
    const auto store = makeStore();
    store->apply(blocked(approval("a")));
    store->resolveApproval({"a"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                           start.advanced(5));
    store->restoreHistory();
    store->flushHistory();
    EXPECT_EQ(store->snapshot().outcomeHistory->records.size(), 1u);
    EXPECT_TRUE(store->clearHistory());
    EXPECT_TRUE(store->snapshot().outcomeHistory->records.empty());
}

TEST_F(AgentStoreHistoryTest, ASaveThatFailsShowsInTheSnapshot) {
    TemporaryDirectory directory;
    // A directory that cannot be made: its parent is a file.
    const std::string blockedPath = directory.write("file", "") + "/state";
    const auto store = makeStore(filePersistence(blockedPath));
    auto published = store->subscribe();
    store->apply(blocked(approval("a")));
    // Waits on the stream because the save's result may arrive after apply has returned. Snapshots
    // published before it carry no error yet and are passed over.
    EXPECT_TRUE(publishedEventually(published, [](const Snapshot& snapshot) {
        return snapshot.outcomeHistory->persistenceError == saveFailure;
    })) << "the save's report publishes";
    store->flushHistory();
    EXPECT_EQ(store->snapshot().outcomeHistory->persistenceError, saveFailure);
    EXPECT_EQ(pendingNames(store->snapshot()), std::vector<std::string>{"a"}) << "the history goes on";
    // The records could not be cleared on disk, so the call reports false and the error stays
    // visible.
    EXPECT_FALSE(store->clearHistory());
    EXPECT_EQ(store->snapshot().outcomeHistory->persistenceError, saveFailure);
}

TEST_F(AgentStoreHistoryTest, AFileThatCannotBeReadIsShownAndNeverOverwritten) {
    TemporaryDirectory directory;
    // This is well-formed JSON, so the refusal comes from its content and not from a syntax error.
    const std::string text = R"({"version":2,"records":[],"pending":[]})";
    // The file name has to match the one the persistence opens in its directory. Under another
    // name the restore would not meet this text and the test would prove nothing.
    const std::string path = directory.write("answered-history.json", text);
    const auto store = makeStore(filePersistence(directory.path()));
    store->restoreHistory();
    EXPECT_EQ(store->snapshot().outcomeHistory->persistenceError, readFailure);
    // Changes the history after the failed read, which gives the store a reason to save. The flush
    // then makes sure that a save, if one were allowed, would have happened before the file is
    // compared.
    store->apply(blocked(approval("a")));
    store->flushHistory();
    EXPECT_EQ(pendingNames(store->snapshot()), std::vector<std::string>{"a"});
    EXPECT_EQ(sys::readFile(path, 1 << 20), text);
}

// Places the age limit between two points: entries survive a tick at 60 seconds and are gone at 31
// days, which is 2,678,400 seconds.
TEST_F(AgentStoreHistoryTest, ATickDropsWhatAgedOutOfTheHistory) {
    const auto store = makeStore();
    store->apply(blocked(approval("a")));
    store->apply(blocked(approval("b")));
    store->resolveApproval({"b"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                           start.advanced(5));
    EXPECT_FALSE(store->tick(start.advanced(60))) << "nothing aged out";
    EXPECT_EQ(pendingNames(store->snapshot()), std::vector<std::string>{"a"});
    // By now "a" has waited 31 days and "b" was completed 31 days less 5 seconds ago, so both
    // lists lose their entry. The true result reports that the tick changed something.
    EXPECT_TRUE(store->tick(start.advanced(31 * 86'400)));
    // The fixture's clock still stands at start + 30, so the later time is handed in directly.
    const Snapshot aged = store->makeSnapshot(start.advanced(31 * 86'400));
    EXPECT_TRUE(aged.outcomeHistory->pending.empty());
    EXPECT_TRUE(aged.outcomeHistory->records.empty());
    EXPECT_EQ(aged.approvals.size(), 1u) << "live approvals do not depend on the history";
}

// Compares pointers to show that an unchanged history is not copied for each snapshot.
TEST_F(AgentStoreHistoryTest, SnapshotsShareTheHistoryUntilItChanges) {
    const auto store = makeStore();
    store->apply(blocked(approval("a")));
    const Snapshot first = store->snapshot();
    // A new title changes the session but not the history, so the next snapshot must point to the
    // same history object.
    store->apply(event("s", {AgentEventKind::SessionTitled{"Fix the build"}}));
    const Snapshot second = store->snapshot();
    EXPECT_EQ(first.outcomeHistory.pointer(), second.outcomeHistory.pointer());
    store->resolveApproval({"a"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                           start.advanced(5));
    const Snapshot third = store->snapshot();
    // The answer must produce a new history object, not alter the shared one, or the snapshots
    // taken earlier would change under their holders.
    EXPECT_NE(third.outcomeHistory.pointer(), second.outcomeHistory.pointer());
    EXPECT_NE(third.outcomeHistory, second.outcomeHistory);
}

TEST_F(AgentStoreHistoryTest, AStoreThatGoesAwayStillLeavesItsLastSaveWritten) {
    TemporaryDirectory directory;
    {
        const auto store = makeStore(filePersistence(directory.path()));
        // Twenty different ids, a0 to a19, are raised without a flush. The store is released at
        // the end of the scope, and its going away has to be enough to get the last state written.
        for (int index = 0; index < 20; ++index) store->apply(blocked(approval("a" + std::to_string(index))));
    }
    // Read only after the store is gone; finding 20 entries shows that the final save was kept,
    // not just an earlier one with fewer requests.
    const OutcomeDocument saved = LocalOutcomePersistence(directory.path()).load();
    EXPECT_EQ(saved.pending.size(), 20u);
}

}  // namespace
}  // namespace glim
