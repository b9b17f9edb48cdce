/*
 * Chooses a watcher and a simulated team from the adapters it is given and writes two pieces of
 * demonstration state for them. play first marks the team lead as watched in the ledger, then
 * records a hand-off for a second session of the same harness. Each step has its own check, so a
 * call that stops after the first leaves the lead watched and a later call goes on to the
 * hand-off.
 */
#include "GlimSimulation/Launch/SimulatedWatch.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"
#include "GlimSimulation/Scripts/ScriptSetting.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoAdapter.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"
#include "GlimSimulation/WatchDemo/WatchedHandoff.hpp"

namespace glim::sim::SimulatedWatch {

namespace {

std::shared_ptr<HarnessAdapter> firstWatcher(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    for (const auto& adapter : adapters)
        if (adapter->watchProvider()) return adapter;
    return nullptr;
}

std::shared_ptr<SimulatedAdapter> firstTeam(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    for (const auto& adapter : adapters) {
        auto simulated = std::dynamic_pointer_cast<SimulatedAdapter>(adapter);
        // The cast gives null for an adapter of another type, so it has to be tested before the
        // capabilities are read.
        if (simulated && simulated->capabilities().reportsSubagentTree) return simulated;
    }
    return nullptr;
}

}  // namespace

void registerWatcher(AdapterRegistry& registry, std::shared_ptr<const Clock> clock) {
    const sys::Url directory = ScriptSetting::resolve(std::nullopt).directory;
    // This instance only lends its identity to the registration and is dropped on return. The
    // factory makes a new adapter per call from its own copies of the directory and clock, so the
    // directory stays the one resolved here.
    const auto watcher = WatchDemoAdapter::make(true, directory, clock);
    registry.registerAdapter(watcher->identity(), [directory, clock](const Configuration&) {
        return WatchDemoAdapter::make(true, directory, clock);
    });
}

void play(const Parts& parts, std::stop_token stopToken) {
    const std::shared_ptr<HarnessAdapter> watcher = firstWatcher(parts.adapters);
    const std::shared_ptr<SimulatedAdapter> team = firstTeam(parts.adapters);
    if (!watcher || !team) return;
    const HarnessIdentity worker = team->identity();
    // Read once, so that the ledger check, the selection and the session's start share one
    // instant.
    const Date now = parts.clock->now();

    const WatchLedger ledger(WatchLedger::filePath(parts.stateDirectory), {.clock = parts.clock});
    const SessionID lead{worker.id, std::string(SimulatedAdapter::teamLeadNative)};
    if (!ledger.selection(lead, now)) {
        const WatchProvider provider = watcher->preferredWatchProvider(parts.preferences, stopToken);
        ledger.select(lead, provider, parts.preferences, true, std::nullopt, now);
    }

    const SessionID finished{worker.id, std::string(handoffNative)};
    const auto records = parts.handoffs->snapshot().records;
    // Records are compared by session ID alone, so one with other content or from an earlier
    // launch also ends the call here.
    if (std::any_of(records.begin(), records.end(),
                    [&](const AwayHandoff& record) { return record.session == finished; }))
        return;
    const ScriptSetting setting = ScriptSetting::resolve(std::nullopt);
    SessionInfo info = setting.session(finished, now);
    // Only the title comes from the demonstration script; the other fields stay as the setting
    // made them.
    info.title = WatchDemoScript::demoSessionInfo(finished, setting.directory, now).title;
    recordWatchedHandoff(*parts.handoffs,
                         {.worker = worker, .watcher = watcher->identity(), .session = std::move(info)},
                         parts.clock, std::move(stopToken));
}

}  // namespace glim::sim::SimulatedWatch
