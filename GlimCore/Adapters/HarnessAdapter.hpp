#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Adapters/AdapterAvailability.hpp"
#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Adapters/SessionInterruptTarget.hpp"
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Subagents/SubagentTree.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimCore/Watch/WatchModelChoices.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// The one interface through which the rest of the system talks to a harness. One instance,
// shared by std::shared_ptr, serves every caller for the life of the runtime, so every member
// may be called from any thread, and the blocking ones may overlap; an adapter guards its own
// state. Blocking members take a stop token and give up when it fires.
//
// Failures are exceptions: AdapterError unless a member says otherwise. An adapter supplies the
// six pure members; every other member has a default that suits a harness without the feature,
// and fails with a sentence the user sees unchanged where it cannot act.
class HarnessAdapter {
public:
    HarnessAdapter() = default;
    HarnessAdapter(const HarnessAdapter&) = delete;
    HarnessAdapter& operator=(const HarnessAdapter&) = delete;
    virtual ~HarnessAdapter() = default;

    // Who the harness is and what the adapter reports and answers; both constant for the
    // adapter's life.
    virtual HarnessIdentity identity() const = 0;
    virtual AdapterCapabilities capabilities() const = 0;

    // The harness and model that would explain scripts for this harness. Default: none.
    virtual std::optional<ExplainProvider> explainProvider() const;
    // Runs the harness's own model on a script. Default: fails, "This harness cannot explain
    // scripts yet."
    virtual ScriptExplanation explainScript(const ScriptSource& script, std::stop_token stopToken);

    // Whether the integration works now, with a one-line detail.
    virtual AdapterAvailability availability(std::stop_token stopToken) = 0;
    // The sessions that already exist when the adapter starts.
    virtual std::vector<SessionInfo> existingSessions(std::stop_token stopToken) = 0;
    // Begins observing the harness. The stream finishes after stop().
    virtual AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) = 0;
    // Usage-limit snapshots as they are read. Default: a stream that is already finished.
    virtual AsyncStream<UsageSnapshot>::Stream usageUpdates();
    // Ends observation; the event stream finishes afterwards. Never fails.
    virtual void stop(std::stop_token stopToken) = 0;

    // Deliver the user's answer to a request this adapter reported. They fail with
    // requestNoLongerPending or inputNoLongerPending when nothing waits any more. Default: fail
    // with resolutionUnavailable naming this harness.
    virtual void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                 std::stop_token stopToken);
    virtual void answerInput(const InputRequest& request, const InputAnswer& answer,
                             std::stop_token stopToken);
    virtual void declineInput(const InputRequest& request, const std::string& reason,
                              std::stop_token stopToken);

    // Keeps the policy in force (replacing an earlier one), or drops it when absent. Default:
    // ignored.
    virtual void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy);
    // Whether this session's agent can be asked for a completion hand-off now. Default: the
    // capability flag requestsCompletionHandoffs.
    virtual bool resolvesRequests(const SessionID& session);
    // The agents' replies to the hand-off prompt found in the harness's own records, keyed by the
    // hand-off's id; hand-offs without a reply are left out. Never fails. Default: empty.
    virtual std::map<UUID, OutputEntry> handoffReplies(const std::vector<AwayHandoff>& handoffs);

    // Whether the request can be handed back to the waiting harness from here. Default: no.
    virtual bool canAnswer(const PendingRequest& request);
    // Hands the request back so that the harness asks in its own terminal. Default: fails with
    // resolutionUnavailable naming this harness.
    virtual void passThrough(const PendingRequest& request, std::stop_token stopToken);

    // The subagent tree containing the session, when the harness reports one. Never fails.
    // Default: none.
    virtual std::optional<SubagentTree> subagentTree(const SessionID& session, std::stop_token stopToken);

    // The evidence of a watched session up to completedAt; none when there is nothing to send.
    // Default: none.
    virtual std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                                 std::stop_token stopToken);
    // The destination this harness offers as a watcher. Default: none.
    virtual std::optional<WatchProvider> watchProvider() const;
    // Proves that this harness can write letters now and gives the destination to use. Default:
    // watchProvider(), or fails with "This harness cannot write a Watch letter."
    virtual WatchProvider checkWatcherReady(std::stop_token stopToken);
    // Whether a letter model the owner chose applies to this watcher. Default: no.
    virtual bool commandLineAvailable() const;
    // Default: the ready destination's model alone, as the default, without a note.
    virtual WatchModelChoices letterModelChoices(std::stop_token stopToken);
    // As checkWatcherReady, with the given letter model. Default: the ready destination when its
    // model is exactly `model`, else fails with "This watcher cannot select a different letter
    // model."
    virtual WatchProvider validateLetterModel(const std::string& model, std::stop_token stopToken);
    // Writes the letter in an isolated, tool-free run of the watcher harness. `authorise` runs
    // just before the model is asked; what it throws ends the operation. Default: fails with
    // "This harness cannot write a Watch letter."
    virtual WatchLetter writeWatchLetter(const WatchLetterRequest& request,
                                         const std::optional<std::string>& handoff,
                                         const WatchProvider& provider,
                                         const std::function<void()>& authorise, std::stop_token stopToken);

    // Finds the running turn of a session, for interrupt(). Default: fails with "Interrupt is
    // unavailable for this session. Open it in its harness."
    virtual SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stopToken);
    // Asks the harness to stop the turn; success means the request was delivered. Default: fails
    // as interruptTarget does.
    virtual void interrupt(const SessionInterruptTarget& target, std::stop_token stopToken);

    // The letter model in force for this adapter as a watcher: the owner's choice when
    // commandLineAvailable() and one is recorded for this harness, else the model of
    // watchProvider(), else none.
    std::optional<std::string> selectedLetterModel(const WatchPreferences& preferences) const;
    // The destination to use under the owner's preferences. Throws WatchLedgerFailure
    // (watcherDisabled) when the owner switched this watcher off; otherwise validateLetterModel
    // with the owner's choice when commandLineAvailable() and one is recorded, else
    // checkWatcherReady.
    WatchProvider preferredWatchProvider(const WatchPreferences& preferences, std::stop_token stopToken);
};

}  // namespace glim
