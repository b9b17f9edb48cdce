/*
 * Registers four simulated harnesses and starts scripts on the simulated adapters found in a list.
 * The functions that take a list first narrow it by dynamic cast, keeping its order, so the order
 * of the list decides which adapter plays a script meant for one. startDemonstration ties each
 * flag to a capability and falls back on the scenarios. No state is kept here between calls: what
 * changes lies in the adapters and the store that are passed in.
 */
#include "GlimSimulation/Launch/Simulation.hpp"

#include <array>
#include <functional>
#include <string>

#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"

namespace glim::sim::Simulation {

namespace {

struct SimulatedHarness {
    const char* id;
    const char* displayName;
    const char* spriteVariant;
    const char* accentHex;
    bool resolves;
    // Unset and false are different values here: only "sim-no-reason" states false, and the
    // optional is handed to SimulatedAdapter::make as it is.
    std::optional<bool> deliversReasons;
};

const std::array<SimulatedHarness, 4> harnesses = {{
    {"sim-injectable", "Sim (injectable)", "codex", "#3aa89a", true, std::nullopt},
    {"sim-observe", "Sim (observe-only)", "claude", "#d9765a", false, std::nullopt},
    {"sim-no-reason", "Sim (plain denial)", "pi", "#8a6fc0", true, false},
    {"sim-antigravity", "Sim (Antigravity)", "antigravity", "#307145", false, std::nullopt},
}};

std::vector<std::shared_ptr<SimulatedAdapter>> simulated(
    const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    std::vector<std::shared_ptr<SimulatedAdapter>> found;
    for (const std::shared_ptr<HarnessAdapter>& adapter : adapters) {
        if (auto each = std::dynamic_pointer_cast<SimulatedAdapter>(adapter))
            found.push_back(std::move(each));
    }
    return found;
}

// Null means that no simulated adapter qualifies, which startDemonstration takes as the sign to
// try the next flag.
std::shared_ptr<SimulatedAdapter> firstWith(
    const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
    const std::function<bool(const AdapterCapabilities&)>& qualifies) {
    for (const std::shared_ptr<SimulatedAdapter>& adapter : simulated(adapters)) {
        if (qualifies(adapter->capabilities())) return adapter;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<AdapterRegistry> makeRegistry(std::shared_ptr<const Clock> clock) {
    auto registry = std::make_unique<AdapterRegistry>();
    for (const SimulatedHarness& harness : harnesses) {
        HarnessIdentity identity{HarnessID{harness.id}, harness.displayName,
                                 SpriteVariantID{harness.spriteVariant}, harness.accentHex};
        // Everything is captured by value because the factory outlives the loop. The copied
        // harness still points to its texts, which are string literals and last as long as the
        // program.
        registry->registerAdapter(identity, [identity, harness, clock](const Configuration&) {
            return SimulatedAdapter::make(identity, harness.resolves, harness.deliversReasons, clock);
        });
    }
    return registry;
}

void setOwnerStatusProvider(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                            const std::shared_ptr<AgentStore>& store) {
    // The snapshot is taken inside the closure, at each question, so a status that changes after
    // this call is still seen. Taking it out here would freeze the answer.
    for (const std::shared_ptr<SimulatedAdapter>& adapter : simulated(adapters))
        adapter->setOwnerStatusProvider([store] { return store->snapshot().ownerStatus; });
}

void runScenarios(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    for (const std::shared_ptr<SimulatedAdapter>& adapter : simulated(adapters)) {
        adapter->runScriptedSessions();
        if (adapter->capabilities().reportsSubagentTree) adapter->startTeamDemo();
    }
}

void runFullHouse(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    const auto found = simulated(adapters);
    // The first simulated adapter plays whatever its capabilities are; a list without one plays
    // nothing.
    if (!found.empty()) found.front()->runFullHouseDemo();
}

void runFreshness(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters, double ageSeconds) {
    const auto found = simulated(adapters);
    if (!found.empty()) found.front()->runFreshnessDemo(std::nullopt, ageSeconds);
}

// The adapters play one after another, and each script sleeps for 400 ms and, if its prompt is
// accepted, for 600 ms more. Two adapters that both accept therefore hold the caller for about 2
// seconds by their clocks.
void runSettling(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters, std::stop_token stopToken) {
    for (const std::shared_ptr<SimulatedAdapter>& adapter : simulated(adapters))
        adapter->runSettlingDemo(std::nullopt, stopToken);
}

bool startDemonstration(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                        const std::shared_ptr<AgentStore>& store, DemonstrationFlags flags) {
    // A flag that finds no capable adapter falls through to the next one. With circle and explain
    // both given and no adapter that reports tool outcomes, the explain script runs if some
    // adapter explains scripts. An unset optional capability counts as absent.
    if (flags.circle) {
        if (auto adapter =
                firstWith(adapters, [](const auto& c) { return c.reportsToolOutcomes.value_or(false); })) {
            // Set before the script yields its first event, and only once an adapter has been
            // found, so a launch that falls through leaves the store's thresholds alone.
            store->setCirclesThresholds(CirclesThresholds{6, 8, 30});
            adapter->startCircleDemo();
            return false;
        }
    }
    if (flags.reminders) {
        if (auto adapter = firstWith(adapters, [](const auto& c) { return c.resolvesApprovals; })) {
            adapter->startReminderDemo();
            return false;
        }
    }
    if (flags.explain) {
        if (auto adapter =
                firstWith(adapters, [](const auto& c) { return c.explainsScripts.value_or(false); })) {
            adapter->startExplainDemo();
            return false;
        }
    }
    if (flags.interrupt) {
        if (auto adapter =
                firstWith(adapters, [](const auto& c) { return c.interruptsTurns.value_or(false); })) {
            adapter->startInterruptDemo();
            return false;
        }
    }
    runScenarios(adapters);
    return true;
}

}  // namespace glim::sim::Simulation
