#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapters/Recovery/RecoveryService.hpp"
#include "GlimAdapters/Runtime/LiveStandingInstructions.hpp"
#include "GlimAdapters/WatchHost/WatchAssignmentHost.hpp"
#include "GlimAdapters/WatchLetters/WatchLetters.hpp"
#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusController.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimHookTransport/Setup/StateFolderProblem.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::adapters {

// Turns a configuration into a running system: makes the enabled adapters, registers them with
// the store and moves each adapter's events into it on a feed task of its own, with the
// hand-off settlement, the always-allow rules, the observer and the Watch letter checkpoints on
// the way; serves the Watch assignment port and writes the Watch letters while Watch is on; routes explain
// and interrupt requests; stops it all in a fixed order. Usable headless: nothing here needs an interface.
//
// Thread-safe. The adapters, tasks, host and observer feed sit behind one mutex; start, stop and
// the routes copy what they need under it and call out without it, so a call during start sees
// the adapters made so far. start is called once, stop once after it; the runtime is not
// restarted.
class Runtime {
public:
    struct Options {
        Configuration configuration{};
        // Built here when absent.
        std::shared_ptr<AgentStore> store{};
        // Where the stores and Watch keep their files; the configuration's state directory when
        // absent. A simulation's own folder, so its Watch never touches the owner's ledger.
        std::optional<std::string> stateDirectory{};
        // Only apply events and observe them: no answered-history file, rules, hand-offs, Watch
        // or recovery traces.
        bool observeOnly = false;
        // Watch runs only when this and the configuration's Watch preferences both say so.
        bool watchEnabled = false;
        // Asked afresh at every use, from any thread; the configuration's Watch preferences when
        // absent.
        std::function<WatchPreferences()> watchPreferences{};
        // Called with every event in feed order, from the observer's task.
        std::function<void(const AgentEvent&)> eventObserver{};
        // Called from a feed once for every event the full observer channel dropped.
        std::function<void()> eventObserverOverflow{};
        std::size_t observerBufferSize = 8192;
        std::shared_ptr<Clock> clock = Clock::system();
    };

    explicit Runtime(Options options);
    // Stops what is still running.
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    const std::shared_ptr<AgentStore>& store() const { return store_; }
    // Where the stores keep their files and the Watch assignment port and letters their ledger.
    const std::string& stateDirectory() const { return stateDirectory_; }
    const std::shared_ptr<AwayHandoffStore>& awayHandoffs() const { return awayHandoffs_; }
    const RecoveryService& recovery() const { return recovery_; }
    const std::shared_ptr<ApprovalRuleStore>& approvalRules() const { return approvalRules_; }
    std::vector<std::shared_ptr<HarnessAdapter>> adapters() const;
    // The endpoint of the Watch assignment port while it is served.
    std::optional<std::string> watchAssignmentPath() const;
    // Why the adapters' state folder could not serve them, as start found it (not observe-only);
    // without a home for it, the sentence that says to set HOME.
    std::optional<hooks::StateFolderProblem> stateFolderProblem() const;

    // Starts every enabled adapter of the registry in registry order and returns the factories
    // that failed. A failed factory or session discovery is logged and skipped; a failed adapter
    // start is logged and tried again at each round of the shared recheck until it succeeds.
    std::vector<AdapterRegistry::Failure> start(const AdapterRegistry& registry);
    // Releases the Watch port, lets the observer drain, cancels and joins every task, stops the
    // adapters in order and flushes the answered history.
    void stop();

    // The first adapter of the harness that explains scripts decides.
    std::optional<ExplainProvider> explainProvider(const HarnessID& harness) const;
    ScriptExplanation explainScript(const ScriptSource& script, const HarnessID& harness,
                                    std::stop_token stop) const;

    // The adapter of a session shown as working whose harness interrupts turns.
    std::shared_ptr<HarnessAdapter> interruptibleAdapter(const SessionID& session) const;
    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stop) const;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stop) const;

    // Over the store and the adapters started so far; a manual denial while the owner is Busy
    // carries the Busy text last set.
    std::shared_ptr<ApprovalQueue> makeApprovalQueue() const;
    void setStandingInstructions(std::map<std::string, StandingInstructions> instructions);
    // Gives its hand-off prompt to every adapter that asks for completion hand-offs. The caller
    // restores the saved status.
    std::shared_ptr<OwnerStatusController> makeOwnerStatusController(
        std::shared_ptr<ApprovalQueue> queue) const;

    // One event without fields in the quota recovery's trace; none while the state folder has no
    // home to lie in.
    void traceRecovery(std::string_view event) const;

private:
    void startAdapter(const std::shared_ptr<HarnessAdapter>& adapter);
    void addTask(Task task);
    void startObserver();
    void startRecovery();
    void startWatchLetters(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters);

    const Configuration configuration_;
    const std::string stateDirectory_;
    // The state folder lies under "/" for want of a home: then the runtime only applies events and
    // start makes and starts no adapter, so that nothing writes there.
    const std::optional<std::string> withoutHome_;
    const bool observeOnly_;
    const bool watchEnabled_;
    const std::function<WatchPreferences()> watchPreferences_;
    const std::function<void(const AgentEvent&)> eventObserver_;
    const std::function<void()> eventObserverOverflow_;
    const std::size_t observerBufferSize_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<ApprovalRuleStore> approvalRules_;
    const RecoveryService recovery_;
    const std::shared_ptr<AgentStore> store_;
    const std::shared_ptr<AwayHandoffStore> awayHandoffs_;
    const std::shared_ptr<LiveStandingInstructions> standingInstructions_;
    // Fired by stop: ends the adapter calls made for the runtime's own work.
    std::stop_source stopSource_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<HarnessAdapter>> adapters_;
    std::vector<Task> tasks_;
    std::unique_ptr<WatchAssignmentHost> watchAssignmentHost_;
    std::optional<AsyncStream<AgentEvent>::Continuation> observerFeed_;
    std::optional<WatchLetters::Channel::Continuation> checkpointFeed_;
    std::optional<hooks::StateFolderProblem> stateFolderProblem_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace glim::adapters
