#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Queue/AnswerDrafts.hpp"
#include "GlimCore/Queue/ApprovalResolver.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Queue/ResolutionOutcome.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

// The owner's queue of waiting approvals and questions. It turns the agent store's latest
// snapshot into rows, keeps a selection and the half-made answers to questions, sends the
// owner's decisions to the harness through the resolver and records what happened in the
// store. The interface and the owner-status controller both work through one queue.
//
// Every public function is thread-safe behind one mutex, which is never held while the store,
// the resolver, the rule store, the classifier or a callback runs; operations that wait on one
// of them check what they depend on again afterwards. Actions never throw: every refusal or
// failure is a ResolutionOutcome. Rows change only in refresh, which every action that ends a
// request calls at its end.
class ApprovalQueue {
public:
    // The denial text that replaces the default one under the given owner status, if any.
    using ManualDenyReason = std::function<std::optional<std::string>(OwnerStatus)>;
    using Selections = AnswerDrafts::Selections;
    using FreeText = AnswerDrafts::FreeText;
    // The reason sent for a request of the given kind while the owner is away or off.
    using StandingInstruction = std::function<std::string(RequestKind)>;

    // Sent when the owner denies without typing a reason.
    static constexpr std::string_view defaultDenyReason = "Denied from the approval queue.";

    // Without a rule store no row gets a rule context.
    ApprovalQueue(std::shared_ptr<AgentStore> store, std::shared_ptr<ApprovalResolver> resolver,
                  RiskClassifier classifier, ManualDenyReason manualDenyReason,
                  std::shared_ptr<ApprovalRuleStore> approvalRules,
                  std::shared_ptr<const Clock> clock = Clock::system());
    virtual ~ApprovalQueue() = default;

    ApprovalQueue(const ApprovalQueue&) = delete;
    ApprovalQueue& operator=(const ApprovalQueue&) = delete;

    // In the order of Snapshot::pendingRequests.
    std::vector<QueueItem> items() const;
    std::size_t selectedIndex() const;
    std::map<InputRequestID, Selections> partialSelections() const;
    std::map<InputRequestID, FreeText> partialFreeText() const;

    std::optional<QueueItem> selectedItem() const;
    bool isEmpty() const;

    // Rebuilds the rows from a fresh snapshot, drops the half-made answers of requests that
    // left, keeps the selected request selected when it stayed (else the index, clamped).
    // Returns the rows now in force.
    std::vector<QueueItem> refresh();
    void selectNext();
    void selectPrevious();
    // Nothing changes when no row has the id.
    void select(const PendingRequestID& id);

    ResolutionOutcome decideSelected(const ApprovalDecision& decision);
    // Denies the row holding this request with a typed reason, which is trimmed and checked
    // before anything is looked up.
    ResolutionOutcome denySelected(const PendingRequest& request, std::string_view reason);
    // Hands the rule store the owner's status; an empty function keeps rules unavailable.
    void setRuleStatusProvider(ApprovalRuleStore::StatusProvider provider);
    // Saves an always-allow rule for this approval's command and approves it by that rule. The
    // rule stays saved whatever happens to the approval afterwards.
    ResolutionOutcome allowByRule(const PendingRequest& request, ApprovalRuleMatch match);

    // Sends one decision for the row's approval; trusts the row's flags. An unset reasonGiven
    // counts any deny reason but the default one as given. Approving a row whose risk is
    // destructive, or unknown, is refused before anything else is looked at.
    ResolutionOutcome decide(const QueueItem& item, const ApprovalDecision& decision, ResolutionRoute route,
                             std::optional<bool> reasonGiven = std::nullopt,
                             const std::optional<UUID>& ruleID = std::nullopt);
    // Approves the row's approval once the owner confirmed it. A destructive row is approved only
    // when QueueItem::allowsConfirmedApproval holds (its harness cannot ask the owner itself);
    // otherwise the same checks as decide's apply.
    ResolutionOutcome approveConfirmed(const QueueItem& item);
    // The outcome of an error the resolver threw for the request: a harness that no longer
    // holds this very request ends it in the store as resolved elsewhere; anything else fails
    // with the error's sentence and changes nothing.
    ResolutionOutcome deliver(const std::exception_ptr& error, const PendingRequest& request);

    // While the owner is away or off: denies an approval, or declines a question, in the
    // owner's name with the standing instruction; never approves. An approval whose operation
    // the agent was already denied this turn gets the status's repeat text instead. A present
    // status holds the request and sends nothing; a request gone from the store is left alone.
    virtual ResolutionOutcome answerAgainByStatus(const QueueItem& item, OwnerStatus status,
                                                  const StandingInstruction& instruction);
    // The same with the configuration's standing instructions.
    ResolutionOutcome answerByStatus(const QueueItem& item, OwnerStatus status,
                                     const Configuration& configuration);

    ResolutionOutcome passThroughSelected();
    // For the owner-status controller: passes the request through only while, in a fresh
    // snapshot, the owner is available, the session is in pass-through mode and the request
    // still waits; otherwise nothingSelected, meaning nothing was done.
    ResolutionOutcome passThroughPending(const QueueItem& item);
    // Hands the row's request back to its harness, which then asks in its own terminal.
    ResolutionOutcome passThrough(const QueueItem& item);

    // Question answers. A question is answered when it has a chosen option or a typed text.
    std::optional<InputRequest::Question> firstUnansweredQuestion(const PendingRequest& request) const;
    bool isAnswered(const InputRequest::Question& question, const InputRequestID& request) const;
    int unansweredCount(const InputRequest& request) const;
    Selections selections(const InputRequestID& request) const;
    FreeText freeText(const InputRequestID& request) const;
    // Records option `option` (from 0) of the question: toggled for a multiple-choice question,
    // replacing the choice and any text otherwise.
    ResolutionOutcome chooseOption(const QueueItem& item, std::string_view questionID, int option);
    // Records the trimmed text, or removes it when blank; a text replaces the chosen option of
    // a single-choice question.
    ResolutionOutcome setFreeText(const QueueItem& item, std::string_view questionID, std::string_view text);
    // Sends the composed answer once no question is unanswered.
    ResolutionOutcome submitAnswer(const QueueItem& item);
    // The half-made answer as sent: a multiple-choice question's text also follows its chosen
    // labels in the selections.
    InputAnswer composeAnswer(const InputRequest& request) const;
    ResolutionOutcome chooseOptionForSelected(int option);
    // Records the option on the first unanswered question (the last one when all are answered)
    // and submits when none remains.
    ResolutionOutcome chooseOptionAndSubmit(const QueueItem& item, int option);

private:
    ResolutionOutcome decideWith(const QueueItem& item, const ApprovalDecision& decision,
                                 ResolutionRoute route, std::optional<bool> reasonGiven,
                                 const std::optional<UUID>& ruleID, bool ownerConfirmed);
    ResolutionOutcome decline(const QueueItem& item, const InputRequest& question, OwnerStatus status,
                              const std::string& reason);

    // Both expect mutex_ held.
    std::optional<QueueItem> selectedItemLocked() const;
    ResolutionOutcome chooseOptionLocked(const QueueItem& item, std::string_view questionID, int option);

    const std::shared_ptr<AgentStore> store_;
    const std::shared_ptr<ApprovalResolver> resolver_;
    const RiskClassifier classifier_;
    const ManualDenyReason manualDenyReason_;
    const std::shared_ptr<ApprovalRuleStore> approvalRules_;
    const std::shared_ptr<const Clock> clock_;

    mutable std::mutex mutex_;
    std::vector<QueueItem> items_;
    std::size_t selectedIndex_ = 0;
    AnswerDrafts drafts_;
    // Refreshes overlap; rows built from an older snapshot never replace newer ones. The number
    // of the snapshot the rows in force were built from (AgentStore::makeNumberedSnapshot).
    std::uint64_t refreshApplied_ = 0;
};

}  // namespace glim
