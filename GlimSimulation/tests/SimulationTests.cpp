/*
 * Checks how the simulated harnesses are registered, which scripts they play and how the
 * demonstration flags choose among them. Launched builds the registry's adapters on a manual clock
 * and opens their streams before a script runs, so the events wait in the buffers until a test
 * reads them back as lines. Adapters, streams and lines share one index, and the tests rely on the
 * registry order: index 0 is sim-injectable, where the demonstrations are expected to play.
 */
#include <gtest/gtest.h>

#include "GlimSimulation/Launch/Simulation.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"

namespace glim::sim::testing {
namespace {

using Lines = std::vector<std::string>;

// A harness that is not simulated: the simulation must leave it alone.
class OtherAdapter final : public HarnessAdapter {
public:
    HarnessIdentity identity() const override { return simulatedIdentity("other"); }
    AdapterCapabilities capabilities() const override {
        // Both arguments are true, so when the simulation passes this adapter over, a missing
        // capability is not the reason.
        return SimulatedAdapter::capabilitiesFor(true, true);
    }
    AdapterAvailability availability(std::stop_token) override { return AdapterAvailability::available(""); }
    std::vector<SessionInfo> existingSessions(std::stop_token) override { return {}; }
    AsyncStream<AgentEvent>::Stream start(std::stop_token) override {
        auto [stream, continuation] = AsyncStream<AgentEvent>::make();
        // Dropping the last continuation finishes the stream, so a copy is kept to leave it open
        // after start() returns.
        continuation_ = continuation;
        // A structured binding is not moved implicitly on return, and Stream cannot be copied, so
        // the move has to be written out.
        return std::move(stream);
    }
    void stop(std::stop_token) override {}

private:
    std::optional<AsyncStream<AgentEvent>::Continuation> continuation_;
};

// All registered adapters with their streams open. The constructor body runs after the members are
// initialised, so the clock exists when the registry is made.
struct Launched {
    Launched() {
        adapters = Simulation::makeRegistry(clock)->makeAdapters(Configuration{}).adapters;
        for (const auto& adapter : adapters) streams.push_back(adapter->start({}));
    }

    // One entry per adapter, in adapter order. The streams are drained, so a second call shows
    // only what came after the first.
    std::vector<Lines> lines() {
        std::vector<Lines> all;
        for (auto& stream : streams) all.push_back(describeAll(drain(stream)));
        return all;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(testStart);
    std::vector<std::shared_ptr<HarnessAdapter>> adapters;
    std::vector<AsyncStream<AgentEvent>::Stream> streams;
};

TEST(Simulation, TheRegistryHoldsTheFourHarnessesInOrder) {
    const auto registry = Simulation::makeRegistry();
    std::vector<std::string> ids;
    for (const HarnessIdentity& identity : registry->registeredIdentities())
        ids.push_back(identity.id.rawValue);
    EXPECT_EQ(ids, (Lines{"sim-injectable", "sim-observe", "sim-no-reason", "sim-antigravity"}));
    EXPECT_EQ(registry->identity(HarnessID{"sim-no-reason"}),
              (HarnessIdentity{HarnessID{"sim-no-reason"}, "Sim (plain denial)", SpriteVariantID{"pi"},
                               "#8a6fc0"}));

    // Two calls on one registry must build separate adapters, which the pointer comparison below
    // checks.
    const auto first = registry->makeAdapters(Configuration{});
    const auto second = registry->makeAdapters(Configuration{});
    ASSERT_EQ(first.adapters.size(), 4u);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_NE(first.adapters[0], second.adapters[0]);
    // Each pair holds resolvesApprovals, then deliversDecisionReason. The third harness,
    // sim-no-reason, is the one that resolves approvals without passing the reason on.
    const std::vector<std::pair<bool, bool>> flags = {
        {true, true}, {false, false}, {true, false}, {false, false}};
    for (std::size_t index = 0; index < 4; ++index) {
        const AdapterCapabilities capabilities = first.adapters[index]->capabilities();
        EXPECT_EQ(capabilities.resolvesApprovals, flags[index].first);
        EXPECT_EQ(capabilities.deliversDecisionReason, flags[index].second);
        EXPECT_EQ(capabilities.supervisable, flags[index].first) << "what answers can be watched";
        EXPECT_FALSE(capabilities.reportsResumeCommand);
        EXPECT_EQ(first.adapters[index]->identity(), registry->registeredIdentities()[index]);
    }
}

TEST(Simulation, ScenariosPlayEveryBatchAndTheTeamsOfTheResolvingHarnesses) {
    Launched launched;
    Simulation::runScenarios(launched.adapters);
    const std::vector<Lines> lines = launched.lines();
    // Indexes 0 and 2 resolve approvals, so they play the team on top of their batches: 7 + 4 = 11
    // sessions. The two others start 6 and no team.
    const std::vector<std::size_t> sessions = {7 + 4, 6, 7 + 4, 6};
    for (std::size_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(launched.adapters[index]->identity().id.rawValue);
        // The prefix matches session starts only; a "turn started" line begins with another word
        // and is not counted.
        const auto starts =
            std::count_if(lines[index].begin(), lines[index].end(),
                          [](const std::string& line) { return line.starts_with("started "); });
        EXPECT_EQ(std::size_t(starts), sessions[index]);
        const bool team =
            std::find(lines[index].begin(), lines[index].end(), "started team-parent") != lines[index].end();
        // A count of 11 doubles as the mark of a harness that plays the team.
        EXPECT_EQ(team, sessions[index] == 11);
    }
}

// Which script one launch plays for each set of flags.
TEST(Simulation, OneDemonstrationFlagWinsOrTheScenariosRun) {
    // firstLines is compared only for the circle, explain and interrupt rows. The reminders row
    // and the row without flags are checked by prefix instead, so theirs stay empty.
    struct Case {
        const char* name;
        Simulation::DemonstrationFlags flags;
        Lines firstLines;
    };
    // The rows with two flags fix the precedence: circle wins over explain, and so does reminders.
    const std::vector<Case> cases = {
        {"--circle --explain", {.circle = true, .explain = true}, {"started circles-demo", "turn started"}},
        {"--explain", {.explain = true}, {"started explain-demo", "blocked explain-demo"}},
        {"--reminders --explain", {.reminders = true, .explain = true}, {}},
        {"--interrupt", {.interrupt = true}, {"started interrupt-worker", "turn started"}},
        {"no flag", {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own adapters and store, so no events carry over from the row before.
        Launched launched;
        auto store = AgentStore::make(AgentStore::Settings{.clock = launched.clock});
        Simulation::startDemonstration(launched.adapters, store, row.flags);
        const std::vector<Lines> lines = launched.lines();
        // With a flag set, only index 0 may play; without one, the scenarios run on all four.
        for (std::size_t index = 1; index < 4; ++index) {
            if (row.flags == Simulation::DemonstrationFlags{})
                EXPECT_FALSE(lines[index].empty());
            else
                EXPECT_TRUE(lines[index].empty());
        }
        if (row.flags.reminders) {
            ASSERT_EQ(lines[0].size(), 10u);
            EXPECT_TRUE(lines[0][0].starts_with("started reminders-0-"));
        } else if (row.flags == Simulation::DemonstrationFlags{}) {
            EXPECT_TRUE(lines[0][0].starts_with("started sim-injectable-low-"));
        } else {
            // The comparison below reads two lines, so a shorter list has to end the test here.
            ASSERT_GE(lines[0].size(), 2u);
            EXPECT_EQ(Lines(lines[0].begin(), lines[0].begin() + 2), row.firstLines);
            // The circle script buffers 16 lines at once. Explain and interrupt stop after the two
            // lines already compared.
            EXPECT_EQ(lines[0].size(), row.flags.circle ? 16u : 2u);
        }
    }
}

// All four flags are set, yet neither adapter qualifies: one is not simulated and the other does
// not resolve approvals. The scenarios must then play on the simulated one, although it is second
// in the list.
TEST(Simulation, AFlagWithoutAQualifyingHarnessFallsBackToTheScenarios) {
    auto clock = std::make_shared<ManualClock>(testStart);
    std::vector<std::shared_ptr<HarnessAdapter>> adapters = {
        std::make_shared<OtherAdapter>(),
        SimulatedAdapter::make(simulatedIdentity("sim-observe"), false, std::nullopt, clock)};
    auto stream = adapters[1]->start({});
    auto store = AgentStore::make(AgentStore::Settings{.clock = clock});
    Simulation::startDemonstration(adapters, store,
                                   {.circle = true, .reminders = true, .explain = true, .interrupt = true});
    const Lines lines = describeAll(drain(stream));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("started sim-observe-low-"));
}

TEST(Simulation, TheCircleDemonstrationTightensTheStoresThresholds) {
    Launched launched;
    // The store starts with thresholds of its own. The note on circles-demo at the end is how the
    // test sees that the demonstration changed them.
    auto store = AgentStore::make(AgentStore::Settings{.circlesThresholds = CirclesThresholds{300, 300, 1440},
                                                       .clock = launched.clock});
    for (const auto& adapter : launched.adapters)
        store->registerHarness(adapter->identity(), adapter->capabilities());
    Simulation::startDemonstration(launched.adapters, store, {.circle = true});
    // The events are carried to the store by hand, after startDemonstration has returned, so they
    // are judged by the thresholds it left behind.
    for (const AgentEvent& event : drain(launched.streams[0])) store->apply(event);
    EXPECT_TRUE(
        store->snapshot().circlesNotes.contains(SessionID{HarnessID{"sim-injectable"}, "circles-demo"}));
}

TEST(Simulation, ListsWithoutSimulatedHarnessesChangeNothing) {
    auto other = std::make_shared<OtherAdapter>();
    std::vector<std::shared_ptr<HarnessAdapter>> adapters = {other};
    auto stream = other->start({});
    auto store = AgentStore::make(AgentStore::Settings{});
    // Each entry point gets a list whose one adapter is not simulated; its open stream must still
    // be empty after all of them.
    Simulation::setOwnerStatusProvider(adapters, store);
    Simulation::runScenarios(adapters);
    Simulation::runFullHouse(adapters);
    Simulation::runFreshness(adapters, 60);
    Simulation::runSettling(adapters);
    Simulation::startDemonstration(adapters, store, {.circle = true});
    EXPECT_EQ(drain(stream).size(), 0u);
    // An empty list must be accepted too.
    Simulation::runScenarios({});
}

TEST(Simulation, TheProviderReadsTheStoresOwnerStatus) {
    Launched launched;
    auto store = AgentStore::make(AgentStore::Settings{.clock = launched.clock});
    Simulation::setOwnerStatusProvider(launched.adapters, store);
    // The status changes after the provider is set, so the adapter has to ask the store when the
    // decision arrives; a value taken earlier would miss it.
    store->setOwnerStatus(OwnerStatus::off, std::nullopt);
    const ApprovalRequest request{.id = ApprovalID{"a"},
                                  .session = SessionID{HarnessID{"sim-injectable"}, "s"},
                                  .operation = "ls",
                                  .answerable = true};
    launched.adapters[0]->resolveApproval(ApprovalDecision{ApprovalDecision::Deny{"Wait for me."}}, request,
                                          {});
    EXPECT_EQ(launched.lines()[0], Lines{"output received: Wait for me."});
    // The denial also leaves a sleeper on the manual clock. The clock is not advanced here, so
    // what follows that sleep stays outside this test.
    ASSERT_TRUE(launched.clock->waitForSleepers(1, 5000ms));
}

TEST(Simulation, TheOtherDemonstrationsRunOnTheFirstOrEverySimulatedHarness) {
    Launched launched;
    Simulation::runFullHouse(launched.adapters);
    Simulation::runFreshness(launched.adapters, 3600);
    std::vector<Lines> lines = launched.lines();
    // Both demonstrations land on the first harness and are drained together, 45 lines in all. The
    // other three streams must stay empty.
    EXPECT_EQ(lines[0].size(), 27u + 7u + 2u + 5u + 4u);
    for (std::size_t index = 1; index < 4; ++index) EXPECT_TRUE(lines[index].empty());
}

}  // namespace
}  // namespace glim::sim::testing
