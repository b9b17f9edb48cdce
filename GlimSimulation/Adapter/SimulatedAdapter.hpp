#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimSimulation/Support/DelayedSteps.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::sim {

// A harness with no coding agent behind it: scripts put events into its stream, and it answers
// approvals, questions, explanations and interrupts as a harness would, so that the whole
// interface can be shown and exercised without one. Every capability follows from two flags:
// whether it answers requests at all, and whether a denial's reason reaches the agent.
//
// All mutable state sits behind one mutex, never held while waiting or calling out. Events are
// yielded from a copy of the continuation; a stream's yield never blocks, so scripts and the
// interrupt yield under the mutex where their order depends on it. Delayed steps hold the adapter
// weakly and run on tasks it owns; waits and dates come from the injected clock.
class SimulatedAdapter final : public HarnessAdapter, public std::enable_shared_from_this<SimulatedAdapter> {
    struct Passkey {};

public:
    // Awaits the owner's status; called outside the adapter's mutex.
    using OwnerStatusProvider = std::function<OwnerStatus()>;

    // `deliversReasons` absent means the same as `resolves`.
    static std::shared_ptr<SimulatedAdapter> make(HarnessIdentity identity, bool resolves,
                                                  std::optional<bool> deliversReasons = std::nullopt,
                                                  std::shared_ptr<const Clock> clock = Clock::system());
    SimulatedAdapter(Passkey, HarnessIdentity identity, bool resolves, std::optional<bool> deliversReasons,
                     std::shared_ptr<const Clock> clock);

    static AdapterCapabilities capabilitiesFor(bool resolves, std::optional<bool> deliversReasons);

    HarnessIdentity identity() const override { return identity_; }
    AdapterCapabilities capabilities() const override { return capabilities_; }
    std::optional<ExplainProvider> explainProvider() const override;
    // Blocks 2 seconds (10 when the text holds "EXPLAIN_SLOW"); a stop throws CancellationError.
    ScriptExplanation explainScript(const ScriptSource& script, std::stop_token stopToken) override;
    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    void stop(std::stop_token stopToken) override;
    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    void answerInput(const InputRequest& request, const InputAnswer& answer,
                     std::stop_token stopToken) override;
    void declineInput(const InputRequest& request, const std::string& reason,
                      std::stop_token stopToken) override;
    void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) override;
    bool canAnswer(const PendingRequest& request) override;
    void passThrough(const PendingRequest& request, std::stop_token stopToken) override;
    std::optional<SubagentTree> subagentTree(const SessionID& session, std::stop_token stopToken) override;
    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stopToken) override;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stopToken) override;

    void setOwnerStatusProvider(OwnerStatusProvider provider);

    // What the adapter accepted, in call order.
    std::vector<std::pair<ApprovalDecision, ApprovalID>> resolved() const;
    std::vector<std::pair<InputAnswer, InputRequestID>> answered() const;
    std::vector<std::pair<std::string, InputRequestID>> declined() const;
    std::vector<PendingRequestID> passedThrough() const;

    // Yields one live event of the session, stamped now; dropped when no stream is started.
    void emit(AgentEventKind kind, const SessionID& session);

    // The scripted batch: seven sessions (six without file paths), each of every kind the
    // interface knows. W is `workingDirectory`, else the current directory. Without a stream it
    // does nothing at all.
    void runScriptedSessions(const std::optional<sys::Url>& workingDirectory = std::nullopt);
    // A parent that says what its five subagents do, three of them live sessions; the tree is
    // stored even when no stream is started.
    void startTeamDemo();
    // The team demonstration's parent, the same in every run.
    static constexpr std::string_view teamLeadNative = "team-parent";

    // The staged situations; W as for the scripted batch.
    void startCircleDemo();
    void startReminderDemo();
    void startExplainDemo();
    SessionID startInterruptDemo();
    void startRuleDemo(const std::string& native, const sys::Url& workingDirectory);
    void runQueueHistoryDemo(const std::optional<sys::Url>& workingDirectory = std::nullopt);
    void runFreshnessDemo(const std::optional<sys::Url>& workingDirectory, double ageSeconds);
    // Blocks 0.4 seconds, and 0.6 more when the hand-off policy asks; a stop cuts a wait short.
    void runSettlingDemo(const std::optional<sys::Url>& workingDirectory = std::nullopt,
                         std::stop_token stopToken = {});
    void runFullHouseDemo(const std::optional<sys::Url>& workingDirectory = std::nullopt);

private:
    using Continuation = AsyncStream<AgentEvent>::Continuation;

    std::optional<Continuation> continuation() const;
    AgentEvent event(AgentEventKind kind, const SessionID& session) const;
    // Registers a turn that may be interrupted, replacing the session's earlier token.
    std::string freshInterruptToken(const SessionID& session);
    // Yields the events in order from the stream taken at the script's start.
    static void yieldAll(const Continuation& stream, const std::vector<AgentEvent>& events);
    void followInstruction(const ApprovalRequest& request);
    void retryLater(const ApprovalRequest& request);
    void closeInterruptedTurnLater(const SessionInterruptTarget& target);

    const HarnessIdentity identity_;
    const AdapterCapabilities capabilities_;
    const std::shared_ptr<const Clock> clock_;

    mutable std::mutex mutex_;
    std::optional<Continuation> continuation_;
    std::vector<std::pair<ApprovalDecision, ApprovalID>> resolved_;
    std::vector<std::pair<InputAnswer, InputRequestID>> answered_;
    std::vector<std::pair<std::string, InputRequestID>> declined_;
    std::vector<PendingRequestID> passedThrough_;
    std::set<SessionID> statusRetriedSessions_;
    std::optional<CompletionHandoffPolicy> handoffPolicy_;
    OwnerStatusProvider ownerStatusProvider_;
    std::map<SessionID, std::string> interruptTurns_;
    std::optional<SubagentTree> teamTree_;

    // Last, so the delayed steps are stopped and joined before anything they might touch goes.
    DelayedSteps delayedSteps_;
};

}  // namespace glim::sim
