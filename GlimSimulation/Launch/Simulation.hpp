#pragma once

#include <memory>
#include <vector>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Time/Clock.hpp"

// The simulation launch mode: four simulated harnesses that differ in what they can answer, their
// owner-status question tied to the agent store, and the scripts that fill the office. Only
// adapters whose class is exactly sim::SimulatedAdapter are touched; any other adapter in a list
// is left alone.
namespace glim::sim::Simulation {

// The demonstration flags of the command line that were given.
struct DemonstrationFlags {
    bool circle = false;
    bool reminders = false;
    bool explain = false;
    bool interrupt = false;

    bool operator==(const DemonstrationFlags&) const = default;
};

// "sim-injectable", "sim-observe", "sim-no-reason", "sim-antigravity", in that order; each factory
// ignores the configuration and makes a new adapter on `clock`.
std::unique_ptr<AdapterRegistry> makeRegistry(std::shared_ptr<const Clock> clock = Clock::system());

// Each simulated adapter asks the store's snapshot for the owner's status. The closure holds the
// store; the store never holds adapters.
void setOwnerStatusProvider(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                            const std::shared_ptr<AgentStore>& store);

// Each simulated adapter in list order plays its scripted batch, then its team demonstration when
// it reports subagent trees.
void runScenarios(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters);
void runFullHouse(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters);
void runFreshness(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters, double ageSeconds);
void runSettling(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                 std::stop_token stopToken = {});

// What the launch plays: the first of --circle, --reminders, --explain and --interrupt that was given and
// finds a simulated adapter with its capability (the circle first sets the store's thresholds to 6, 8 and
// 30), else the scenarios. Exactly one script runs; true when it was the scenarios.
bool startDemonstration(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                        const std::shared_ptr<AgentStore>& store, DemonstrationFlags flags);

}  // namespace glim::sim::Simulation
