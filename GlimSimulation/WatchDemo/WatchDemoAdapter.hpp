#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimSimulation/Support/DelayedSteps.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::sim {

// The two harnesses of the Watch demonstration. The worker plays one session that a Watch can
// follow: it starts, asks to run the tests two seconds after a Watch is assigned, and on any
// answer finishes with a hand-off claiming success. The watcher writes letters through the real
// letter writer with a fixed shell script as its model.
//
// State sits behind one mutex, never held while waiting or calling out; the closing events run
// on a delayed step that holds the adapter weakly.
class WatchDemoAdapter final : public HarnessAdapter, public std::enable_shared_from_this<WatchDemoAdapter> {
    struct Passkey {};

public:
    enum class Phase { ready, working, waiting, finished };

    struct Demonstration {
        std::unique_ptr<AdapterRegistry> registry;
        std::shared_ptr<WatchDemoAdapter> worker;
    };

    static std::shared_ptr<WatchDemoAdapter> make(bool watcher, sys::Url repository,
                                                  std::shared_ptr<const Clock> clock = Clock::system());
    WatchDemoAdapter(Passkey, bool watcher, sys::Url repository, std::shared_ptr<const Clock> clock);

    // Writes the demonstration repository under `directory` (errors ignored) and registers the
    // worker, then the watcher; each factory returns its one instance.
    static Demonstration makeDemoRepository(const std::string& directory,
                                            std::shared_ptr<const Clock> clock = Clock::system());

    HarnessIdentity identity() const override { return identity_; }
    AdapterCapabilities capabilities() const override { return capabilities_; }
    std::optional<WatchProvider> watchProvider() const override { return watchProvider_; }
    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    void stop(std::stop_token stopToken) override;
    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                         std::stop_token stopToken) override;
    WatchProvider checkWatcherReady(std::stop_token stopToken) override;
    WatchLetter writeWatchLetter(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                                 const WatchProvider& provider, const std::function<void()>& authorise,
                                 std::stop_token stopToken) override;

    // The worker's session begins; nothing happens on the watcher or a second time.
    void beginDemo();
    // A Watch was assigned to `session`: for the worker's working demo session, the approval
    // follows two seconds later. Blocks for those two seconds; a stop returns quietly.
    void watchAssigned(const SessionID& session, std::stop_token stopToken);

    Phase phase() const;

private:
    bool isDemoSession(const SessionID& session) const;
    void emit(AgentEventKind kind);
    void finishDemo();

    const HarnessIdentity identity_;
    const AdapterCapabilities capabilities_;
    const std::optional<WatchProvider> watchProvider_;
    const sys::Url repository_;
    const std::shared_ptr<const Clock> clock_;

    mutable std::mutex mutex_;
    std::optional<AsyncStream<AgentEvent>::Continuation> continuation_;
    Phase phase_ = Phase::ready;

    DelayedSteps delayedSteps_;
};

}  // namespace glim::sim
