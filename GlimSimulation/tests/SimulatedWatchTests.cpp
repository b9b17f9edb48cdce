/*
 * Runs SimulatedWatch::play over a temporary state folder and checks what it leaves in the Watch
 * ledger and the hand-off store. The fixture builds the adapters from the simulation's registry
 * with a watcher registered, and play takes the fixture's current list, so a test can change that
 * list first. Results are read through the ledger, the shared store or a second store opened on
 * the same folder.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimSimulation/Launch/SimulatedWatch.hpp"
#include "GlimSimulation/Launch/Simulation.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::sim::testing {
namespace {

// The simulation's registry with its watcher, made as the runtime makes it, over a state folder.
struct WatchedSimulation {
    WatchedSimulation() {
        const auto registry = Simulation::makeRegistry(clock);
        // Must come before makeAdapters, or the list would be built without the watcher.
        SimulatedWatch::registerWatcher(*registry, clock);
        adapters = registry->makeAdapters(Configuration{}).adapters;
    }

    void play() {
        SimulatedWatch::play({.stateDirectory = state.path(),
                              .handoffs = handoffs,
                              .adapters = adapters,
                              .preferences = WatchPreferences{},
                              .clock = clock});
    }
    std::vector<AwayHandoff> recordsOf(const SessionID& session) const {
        std::vector<AwayHandoff> found;
        for (const AwayHandoff& record : AwayHandoffStore::make(state.path(), clock)->snapshot().records)
            if (record.session == session) found.push_back(record);
        return found;
    }

    // Declared first because the store and the ledger take their paths from it while they are
    // initialised. Members are destroyed in reverse order, so the folder also outlives both.
    glim::testing::TemporaryDirectory state{"glim-simulated-watch"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(testStart);
    std::shared_ptr<AwayHandoffStore> handoffs = AwayHandoffStore::make(state.path(), clock);
    std::vector<std::shared_ptr<HarnessAdapter>> adapters;
    WatchLedger ledger{WatchLedger::filePath(state.path())};
    const SessionID lead{HarnessID{"sim-injectable"}, "team-parent"};
    const SessionID finished{HarnessID{"sim-injectable"}, "watch-handoff"};
};

TEST(SimulatedWatch, TheFirstLeadIsWatchedAndAnAwayHandoffCarriesTheWatchersLetterOnce) {
    WatchedSimulation simulation;
    // Four simulated harnesses plus the watcher, which comes last. The test without a watcher
    // relies on that position.
    ASSERT_EQ(simulation.adapters.size(), 5u);
    EXPECT_EQ(simulation.adapters.back()->identity().displayName, "Demo Watcher");
    EXPECT_EQ(simulation.adapters.front()->capabilities().supervisable, true)
        << "the lead's harness can be watched";
    simulation.play();

    const std::vector<WatchLedger::Selection> selections = simulation.ledger.selections();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].session, simulation.lead);
    EXPECT_EQ(selections[0].provider.harness, HarnessID{"demo-watcher"});
    // Consent belongs to the pair of watched harness and watching provider, so it is checked
    // separately from the selection.
    EXPECT_TRUE(simulation.ledger.isPairAllowed(HarnessID{"sim-injectable"}, selections[0].provider))
        << "the pair was consented to, as a Watch started from the interface would have it";

    // Read back from the file, as the running program's store would read it.
    const std::vector<AwayHandoff> records = simulation.recordsOf(simulation.finished);
    ASSERT_EQ(records.size(), 1u);
    const AwayHandoff& record = records[0];
    EXPECT_EQ(record.state, AwayHandoff::State::ready);
    EXPECT_EQ(record.title, "Fix the rate limiter");
    EXPECT_EQ(record.summary, "Fixed the limiter and all 14 tests passed.");
    EXPECT_TRUE(record.isReadyForOwner()) << "the away period is over";
    EXPECT_TRUE(record.hasUnreadWatchLetter());
    ASSERT_TRUE(record.watchLetter);
    EXPECT_EQ(record.watchLetter->watcher.displayName, "Demo Watcher");
    EXPECT_EQ(record.watchLetter->findings.size(), 2u);

    // A second launch over the same folder adds neither a Watch nor an away period.
    simulation.play();
    // Compares the whole contents with those from the first run, so a replaced or altered entry
    // fails as well as an added one.
    EXPECT_EQ(simulation.ledger.selections(), selections);
    EXPECT_EQ(simulation.recordsOf(simulation.finished), records);
}

TEST(SimulatedWatch, WithoutAWatcherNothingIsWritten) {
    WatchedSimulation simulation;
    // Drops the watcher, the last adapter. play must then return without choosing a lead or adding
    // a hand-off, rather than fail.
    simulation.adapters.pop_back();
    simulation.play();
    EXPECT_TRUE(simulation.ledger.selections().empty());
    EXPECT_TRUE(simulation.handoffs->snapshot().records.empty());
}

}  // namespace
}  // namespace glim::sim::testing
