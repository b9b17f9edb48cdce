/*
 * Runs the simulated harnesses together with an AgentStore and an ApprovalQueue and checks which
 * decisions reach an adapter. Events go from the adapters' streams into the store on background
 * threads, and the queue offers the pending requests as items. A decision on an item goes through
 * the resolver back to the adapter, whose reaction returns to the store as new events. Because
 * feeding is asynchronous, a test first waits for a snapshot that shows what it needs.
 */
#include <thread>

#include <gtest/gtest.h>

#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimSimulation/Launch/Simulation.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"

namespace glim::sim::testing {
namespace {

// The simulated harnesses as the runtime runs them: every stream consumed by the store on a task
// of its own, and the queue resolving through the adapters.
class SimulatedOffice : public ::testing::Test {
protected:
    SimulatedOffice() {
        adapters = Simulation::makeRegistry(clock)->makeAdapters(Configuration{}).adapters;
        for (const auto& adapter : adapters) {
            // Registering comes before the feed thread starts, so the store knows the harness
            // before its first event arrives.
            store->registerHarness(adapter->identity(), adapter->capabilities());
            // start() runs here on the constructing thread and only the reading moves to the new
            // one, so each stream is open before a test runs the scenarios. The lambda is mutable
            // because it owns the stream that it passes on.
            feeds.emplace_back([this, stream = adapter->start({})](std::stop_token stop) mutable {
                store->consume(stream, stop);
            });
        }
        Simulation::setOwnerStatusProvider(adapters, store);
        resolver = std::make_shared<AdapterApprovalResolver>(adapters);
        queue = std::make_unique<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, nullptr, clock);
    }

    ~SimulatedOffice() override {
        // Ends the streams so that the feed threads can leave consume. They are joined afterwards,
        // when the members are destroyed.
        for (const auto& adapter : adapters) adapter->stop({});
    }

    // The first snapshot that satisfies `done`, or the last one seen when none did in time.
    Snapshot awaitSnapshot(const std::function<bool(const Snapshot&)>& done) {
        // When the limit passes, next returns nothing and the loop ends. The caller therefore has
        // to check the returned snapshot itself and cannot assume that the condition was met.
        const glim::testing::GiveUp giveUp(5000ms);
        Snapshot last;
        while (std::optional<Snapshot> snapshot = updates.next(giveUp.token())) {
            last = std::move(*snapshot);
            if (done(last)) break;
        }
        return last;
    }

    // Refreshes the queue on each call and matches harness and operation together, since the same
    // operation, such as "npm install stripe@14", is pending on more than one harness.
    std::optional<QueueItem> item(const std::string& harness, const std::string& operation) {
        for (const QueueItem& each : queue->refresh()) {
            const ApprovalRequest* request = each.request.approvalRequest();
            if (request && request->session.harness.rawValue == harness && request->operation == operation)
                return each;
        }
        return std::nullopt;
    }

    // The result points at an agent held by the snapshot, so keep that snapshot in a variable for
    // as long as the pointer is used. It is null when the session is not there yet.
    const Agent* agent(const Snapshot& snapshot, const SessionID& session) {
        for (const auto& each : snapshot.agents)
            if (each->id == session) return &each.get();
        return nullptr;
    }

    // Compares the entire text of an entry; a longer entry that merely contains the text does not
    // count.
    static bool saw(const Agent& agent, const std::string& text) {
        for (const OutputEntry& entry : agent.output)
            if (entry.text == text) return true;
        return false;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(testStart);
    std::shared_ptr<AgentStore> store = AgentStore::make(AgentStore::Settings{.clock = clock});
    // Subscribes while the members are initialised, before the constructor body starts any feed.
    AsyncStream<Snapshot>::Stream updates = store->subscribe();
    std::vector<std::shared_ptr<HarnessAdapter>> adapters;
    // Declared after the store and the adapters and therefore destroyed before them: the threads
    // are joined while the store they write to still exists.
    std::vector<std::jthread> feeds;
    std::shared_ptr<AdapterApprovalResolver> resolver;
    std::unique_ptr<ApprovalQueue> queue;
};

TEST_F(SimulatedOffice, TheScenariosFillTheStoreAndTheQueueAnswersThroughTheAdapters) {
    Simulation::runScenarios(adapters);
    const Snapshot filled =
        awaitSnapshot([](const Snapshot& snapshot) { return snapshot.agents.size() == 34; });
    // Needed because the wait also returns when time runs out, with fewer agents than expected.
    ASSERT_EQ(filled.agents.size(), 34u);
    auto injectable = std::dynamic_pointer_cast<SimulatedAdapter>(adapters[0]);

    const std::optional<QueueItem> low = item("sim-injectable", "npm install stripe@14");
    ASSERT_TRUE(low);
    const ResolutionOutcome approved =
        queue->decide(*low, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(approved.value));
    ASSERT_EQ(injectable->resolved().size(), 1u);
    EXPECT_EQ(injectable->resolved()[0].second, low->request.approvalRequest()->id);

    const std::optional<QueueItem> push = item("sim-injectable", "git push --force origin main");
    ASSERT_TRUE(push);
    const ResolutionOutcome refused =
        queue->decide(*push, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::RefusedDestructive>(refused.value));
    // Still 1 after the earlier approval, so the refused push was stopped in the queue and never
    // reached the adapter.
    EXPECT_EQ(injectable->resolved().size(), 1u);

    const std::optional<QueueItem> edit = item("sim-injectable", "Edit src/greeting");
    ASSERT_TRUE(edit);
    const SessionID editSession = edit->request.session();
    queue->decide(*edit, ApprovalDecision{ApprovalDecision::Deny{"Keep the greeting short."}},
                  ResolutionRoute::owner);
    // The denial text travels through the adapter's stream into the store, so it has to be
    // awaited. The predicate also copes with snapshots in which the session has no agent.
    const Snapshot heard = awaitSnapshot([&](const Snapshot& snapshot) {
        const Agent* found = agent(snapshot, editSession);
        return found && saw(*found, "received: Keep the greeting short.");
    });
    const Agent* editing = agent(heard, editSession);
    ASSERT_NE(editing, nullptr);
    EXPECT_TRUE(saw(*editing, "received: Keep the greeting short."));

    const std::optional<QueueItem> secrets = item("sim-injectable", "Write .env and README.md");
    ASSERT_TRUE(secrets);
    const std::vector<ApprovalFileChange> changes = secrets->fileChanges();
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(changes.empty());
    for (const ApprovalFileChange& change : changes) {
        // Preview and note are both optional and either may be shown to the owner, so they are
        // joined and searched as one text.
        const std::string shown = change.preview.value_or("") + change.note.value_or("");
        EXPECT_EQ(shown.find("fakevalue-xyz12"), std::string::npos) << change.path;
        EXPECT_EQ(shown.find("dummyphrase-qw34"), std::string::npos) << change.path;
    }
}

TEST_F(SimulatedOffice, AnObservingHarnessIsNeverAskedFromTheQueue) {
    Simulation::runScenarios(adapters);
    awaitSnapshot([](const Snapshot& snapshot) { return snapshot.agents.size() == 34; });
    const std::optional<QueueItem> low = item("sim-observe", "npm install stripe@14");
    ASSERT_TRUE(low);
    EXPECT_FALSE(low->canResolveHere);
    // Decides although the item says it cannot be resolved here, to show that even an explicit
    // approval does not get through to the observing adapter.
    queue->decide(*low, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
    EXPECT_TRUE(std::dynamic_pointer_cast<SimulatedAdapter>(adapters[1])->resolved().empty());
}

}  // namespace
}  // namespace glim::sim::testing
