#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimSystem/Time/Clock.hpp"

// Watch in a simulation, kept in the simulation's own state folder: a watcher harness, the first
// team lead watched by it, and an away period whose hand-off carries its letter, all written
// through the Watch ledger and the away hand-off store as the running system writes them.
namespace glim::sim::SimulatedWatch {

// The session whose hand-off carries the letter, of the first simulated harness with a team.
inline constexpr std::string_view handoffNative = "watch-handoff";

// Adds the Watch demonstration's watcher, which writes letters through the real letter writer
// with a fixed script as its model.
void registerWatcher(AdapterRegistry& registry, std::shared_ptr<const Clock> clock = Clock::system());

struct Parts {
    // Where the runtime keeps its Watch ledger.
    std::string stateDirectory{};
    std::shared_ptr<AwayHandoffStore> handoffs{};
    std::vector<std::shared_ptr<HarnessAdapter>> adapters{};
    WatchPreferences preferences{};
    std::shared_ptr<Clock> clock = Clock::system();
};

// Both states, each once per state folder: a lead already watched, or a hand-off of the session
// already stored, is left as it is. Without a watcher or a simulated team it does nothing. Throws
// the ledger's, the store's, the watcher's and the letter writer's failures.
void play(const Parts& parts, std::stop_token stopToken = {});

}  // namespace glim::sim::SimulatedWatch
