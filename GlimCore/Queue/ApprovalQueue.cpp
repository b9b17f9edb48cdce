/*
 * Holds the pending requests as rows for the owner to act on, along with the selection and the
 * half-made answers, and carries decisions out. refresh builds the rows from a store snapshot; the
 * acting methods check a row, send through the resolver, record the result in the store and
 * refresh again. A send that throws goes to deliver, so the store records a resolution only after
 * the send returned or the adapter reported the request gone. mutex_ guards the rows, the
 * selection, the refresh number and the drafts. It is released before calls into the resolver or
 * the store, and before refresh, which takes it itself.
 */
#include "GlimCore/Queue/ApprovalQueue.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Rules/ApprovalRuleContext.hpp"
#include "GlimCore/Rules/DenyReason.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Core/Describe.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

using Outcome = ResolutionOutcome;

constexpr std::string_view noDenialReasonsText = "This adapter does not deliver denial reasons.";
constexpr std::string_view noLongerPendingText = "This request is no longer pending.";
constexpr std::string_view noReasonFromHereText = "This request cannot deliver a denial reason from here.";
constexpr std::string_view noRuleText = "This request cannot be allowed by a rule.";
constexpr std::string_view ruleNotSavedPrefix = "Rule was not saved: ";
// Used when the rule is saved but the approval is not attempted; the text after it is for an
// approval that was attempted and did not end as approved.
constexpr std::string_view ruleSavedChangedText =
    "Rule saved; the request or owner status changed before approval.";
constexpr std::string_view ruleSavedNotApprovedText =
    "Rule saved, but this request could not be approved. Check the queue or remove the rule in Settings.";
constexpr std::string_view undescribedFailureText = "The harness did not take the answer.";

// Runs a call into the resolver or the rule store; what it throws is handed back, never on.
template <class Call>
std::exception_ptr attempt(Call&& call) noexcept {
    // Null means that the call returned normally. As the function is noexcept, an exception that
    // got past this handler would end the program.
    try {
        std::forward<Call>(call)();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

Outcome failed(PendingRequestID id, std::string_view text) {
    return {Outcome::Failed{std::move(id), std::string(text)}};
}

Outcome unavailable(const QueueItem& item) {
    return {Outcome::ResolutionUnavailable{item.id(), item.harness.displayName, item.request.whereToGo()}};
}

// The agent belongs to the snapshot, so the snapshot must be kept while the pointer is in use.
// Null means that the snapshot has no agent for this session.
const Agent* agentOf(const Snapshot& snapshot, const SessionID& session) {
    for (const SharedValue<Agent>& agent : snapshot.agents) {
        if (agent->id == session) return &agent.get();
    }
    return nullptr;
}

bool isPending(const Snapshot& snapshot, const PendingRequestID& id) {
    const std::vector<PendingRequest> pending = snapshot.pendingRequests();
    return std::any_of(pending.begin(), pending.end(),
                       [&](const PendingRequest& request) { return request.id() == id; });
}

// The result points into the request, and is null for an id that the request does not contain.
const InputRequest::Question* findQuestion(const InputRequest& request, std::string_view questionID) {
    for (const InputRequest::Question& question : request.questions) {
        if (question.id == questionID) return &question;
    }
    return nullptr;
}

}  // namespace

// The rule store and the deny reason callback may be empty, and are tested before use. The store,
// the resolver and the clock are used without a test, so they must be set.
ApprovalQueue::ApprovalQueue(std::shared_ptr<AgentStore> store, std::shared_ptr<ApprovalResolver> resolver,
                             RiskClassifier classifier, ManualDenyReason manualDenyReason,
                             std::shared_ptr<ApprovalRuleStore> approvalRules,
                             std::shared_ptr<const Clock> clock)
    : store_(std::move(store)),
      resolver_(std::move(resolver)),
      classifier_(std::move(classifier)),
      manualDenyReason_(std::move(manualDenyReason)),
      approvalRules_(std::move(approvalRules)),
      clock_(std::move(clock)) {}

// Returns a copy, which the caller can read after the lock is released while another thread
// refreshes.
std::vector<QueueItem> ApprovalQueue::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::size_t ApprovalQueue::selectedIndex() const {
    std::lock_guard lock(mutex_);
    return selectedIndex_;
}

std::map<InputRequestID, ApprovalQueue::Selections> ApprovalQueue::partialSelections() const {
    std::lock_guard lock(mutex_);
    return drafts_.selections();
}

std::map<InputRequestID, ApprovalQueue::FreeText> ApprovalQueue::partialFreeText() const {
    std::lock_guard lock(mutex_);
    return drafts_.freeText();
}

std::optional<QueueItem> ApprovalQueue::selectedItem() const {
    std::lock_guard lock(mutex_);
    return selectedItemLocked();
}

// Expects the caller to hold mutex_. In an empty queue the index 0 is already out of range, so the
// result is nullopt.
std::optional<QueueItem> ApprovalQueue::selectedItemLocked() const {
    if (selectedIndex_ >= items_.size()) return std::nullopt;
    return items_[selectedIndex_];
}

bool ApprovalQueue::isEmpty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
}

std::vector<QueueItem> ApprovalQueue::refresh() {
    // The snapshot, the capabilities and the risk are gathered without the lock, so readers of the
    // current rows do not wait for the store or the adapters. The number is what puts overlapping
    // refreshes in order further down.
    const auto [number, snapshot] = store_->makeNumberedSnapshot(clock_->now());
    std::vector<QueueItem> rows;
    for (const PendingRequest& request : snapshot.pendingRequests()) {
        const HarnessID& harness = request.session().harness;
        std::optional<HarnessIdentity> identity = store_->identity(harness);
        // A request whose harness has no identity in the store gets no row.
        if (!identity) continue;
        const std::optional<AdapterCapabilities> capabilities = resolver_->capabilities(harness);
        const ApprovalRequest* approval = request.approvalRequest();
        const Agent* agent = agentOf(snapshot, request.session());

        QueueItem item{.request = request, .harness = std::move(*identity)};
        // Approvals and questions depend on different capabilities, and a harness with no known
        // capabilities can resolve neither here.
        item.canResolveHere =
            capabilities &&
            (approval ? capabilities->resolvesApprovals : capabilities->resolvesInputRequests) &&
            request.answerable();
        if (approval) {
            // The risk is assessed for approvals alone, so a question's row carries none from
            // here. Without an agent for the session, the classifier is given neither a working
            // directory nor a repository root.
            RiskClassifier::Assessment assessment = classifier_.assess(
                *approval, capabilities, agent ? std::optional(agent->info.workingDirectory) : std::nullopt,
                agent ? agent->info.repositoryRoot : std::nullopt);
            item.risk = assessment.risk;
            item.riskFinding = std::move(assessment.finding);
            item.files.fileRiskFindings = std::move(assessment.fileFindings);
        }
        // A request its harness let go once answered in its own prompt has nothing left to hand back.
        item.canPassThroughHere = !request.answeredInTerminal() && resolver_->canAnswer(request);
        if (capabilities) {
            item.files.reportsFilePaths = capabilities->reportsFilePaths;
            item.files.reportsApprovalDiff = capabilities->reportsApprovalDiff;
            item.files.onlyReads = approval && capabilities->onlyReads(approval->toolName);
            item.deliversDecisionReason = capabilities->deliversDecisionReason;
            item.harnessPassesThrough = capabilities->passesThroughRequests;
        }
        // Questions get no rule context, and neither does any row when the queue has no rule
        // store.
        if (approvalRules_ && approval)
            item.ruleContext = ApprovalRuleContext::forRequest(*approval, agent, capabilities, classifier_);
        rows.push_back(std::move(item));
    }

    std::lock_guard lock(mutex_);
    // Two refreshes can arrive here out of order. If number 8 has been applied, one with number 7
    // discards its rows and returns the current ones, so an older snapshot does not bring settled
    // requests back.
    if (number <= refreshApplied_) return items_;
    refreshApplied_ = number;
    // The selected id has to be read before the rows are replaced, because the same index may mean
    // another request afterwards.
    const std::optional<PendingRequestID> selected =
        selectedIndex_ < items_.size() ? std::optional(items_[selectedIndex_].id()) : std::nullopt;
    items_ = std::move(rows);

    const auto queued = [this](const InputRequestID& id) {
        return std::any_of(items_.begin(), items_.end(),
                           [&](const QueueItem& item) { return item.id() == PendingRequestID{id}; });
    };
    // Must run after items_ is replaced, since the test looks for the request among the new rows.
    // Drafts of requests that left the queue go; the others survive the refresh.
    drafts_.keepOnly(queued);

    const auto kept = selected ? std::find_if(items_.begin(), items_.end(),
                                              [&](const QueueItem& item) { return item.id() == *selected; })
                               : items_.end();
    // The selection follows the request, not the position. With rows a, b, c and c selected at
    // index 2, the loss of a moves the index to 1, still on c. If c itself goes, the index is cut
    // from 2 to 1, which is b.
    if (kept != items_.end()) {
        selectedIndex_ = static_cast<std::size_t>(kept - items_.begin());
    } else {
        // The empty queue is handled apart because size() - 1 would wrap around to a huge value.
        selectedIndex_ = std::min(selectedIndex_, items_.empty() ? std::size_t{0} : items_.size() - 1);
    }
    return items_;
}

void ApprovalQueue::selectNext() {
    std::lock_guard lock(mutex_);
    // The emptiness test also keeps size() - 1 from wrapping. At the last row the index stays
    // where it is.
    if (!items_.empty()) selectedIndex_ = std::min(items_.size() - 1, selectedIndex_ + 1);
}

void ApprovalQueue::selectPrevious() {
    std::lock_guard lock(mutex_);
    if (!items_.empty() && selectedIndex_ > 0) --selectedIndex_;
}

void ApprovalQueue::select(const PendingRequestID& id) {
    std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(items_.begin(), items_.end(), [&](const QueueItem& item) { return item.id() == id; });
    // An id that is not in the queue leaves the selection unchanged.
    if (found != items_.end()) selectedIndex_ = static_cast<std::size_t>(found - items_.begin());
}

ResolutionOutcome ApprovalQueue::decideSelected(const ApprovalDecision& decision) {
    // Works on a copy of the row, so the lock is free again when decide sends and refreshes.
    const std::optional<QueueItem> selected = selectedItem();
    if (!selected) return {Outcome::NothingSelected{}};
    return decide(*selected, decision, ResolutionRoute::owner);
}

// Acts on the request passed in, whatever row is selected at the time. The reason is validated
// before the refresh, so an unusable text ends the call without touching the store or the
// resolver.
ResolutionOutcome ApprovalQueue::denySelected(const PendingRequest& request, std::string_view reason) {
    const PendingRequestID id = request.id();
    const std::optional<std::string> validated = DenyReason::validated(reason);
    if (!validated) return failed(id, DenyReason::requirement);

    const std::vector<QueueItem> rows = refresh();
    // The session is compared as well as the id, so a row with the same id from another session is
    // not denied in its place.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const QueueItem& item) {
        return item.id() == id && item.request.session() == request.session();
    });
    if (row == rows.end()) return failed(id, noLongerPendingText);
    if (!row->canDenyWithReason()) return failed(id, noReasonFromHereText);
    // The final true marks the reason as given even if it equals the default text. It is then sent
    // as validated, and manualDenyReason_ does not replace it.
    return decide(*row, {ApprovalDecision::Deny{*validated}}, ResolutionRoute::owner, true);
}

void ApprovalQueue::setRuleStatusProvider(ApprovalRuleStore::StatusProvider provider) {
    if (approvalRules_) approvalRules_->setStatusProvider(std::move(provider));
}

// Saves the rule first and approves second. A failure after the save leaves the rule in place,
// which is why the later messages say that it was saved.
ResolutionOutcome ApprovalQueue::allowByRule(const PendingRequest& request, ApprovalRuleMatch match) {
    const PendingRequestID id = request.id();
    if (!approvalRules_) return failed(id, noRuleText);

    const std::vector<QueueItem> rows = refresh();
    // The whole request is compared, not just its id, so a request whose content has changed does
    // not get a rule meant for the earlier one.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const QueueItem& item) { return item.request == request; });
    if (row == rows.end() || !row->offersRule()) return failed(id, noRuleText);
    // Relies on offersRule being false for a row without a context. The copy is kept to compare
    // with the row found after the save.
    const ApprovalRuleContext context = *row->ruleContext;
    const std::string harnessName = row->harness.displayName;

    std::optional<ApprovalRule> rule;
    if (const std::exception_ptr error =
            attempt([&] { rule = approvalRules_->addRule(context, harnessName, match); })) {
        return failed(id,
                      fmt::format("{}{}", ruleNotSavedPrefix, sys::describe(error, undescribedFailureText)));
    }

    // The request may have been answered, or the owner may have left, while the rule was saved.
    const std::vector<QueueItem> fresh = refresh();
    // The approval goes ahead only if the request and its rule context are the same as when the
    // rule was made. A row with no risk set passes the last test, but decideWith counts it as
    // destructive and refuses it.
    const auto target = std::find_if(fresh.begin(), fresh.end(), [&](const QueueItem& item) {
        return item.request == request && item.ruleContext == context && item.canResolveHere &&
               item.risk != OperationRisk::destructive;
    });
    if (target == fresh.end() || !approvalRules_->rulesAvailable()) return failed(id, ruleSavedChangedText);

    const Outcome outcome =
        decide(*target, {ApprovalDecision::Approve{}}, ResolutionRoute::rule, std::nullopt, rule->id);
    // Anything but an approval of this request counts as not approved, including one that was
    // resolved elsewhere in the meantime. The rule's use is recorded only after this test.
    if (outcome != Outcome{Outcome::Resolved{id, {ApprovalResolution::Approved{}}}})
        return failed(id, ruleSavedNotApprovedText);
    approvalRules_->recordUse(rule->id, clock_->now());
    return outcome;
}

ResolutionOutcome ApprovalQueue::decide(const QueueItem& item, const ApprovalDecision& decision,
                                        ResolutionRoute route, std::optional<bool> reasonGiven,
                                        const std::optional<UUID>& ruleID) {
    // The false says that the owner has not confirmed, so a destructive approval is refused on
    // this path. approveConfirmed is the one that passes true.
    return decideWith(item, decision, route, reasonGiven, ruleID, false);
}

ResolutionOutcome ApprovalQueue::approveConfirmed(const QueueItem& item) {
    return decideWith(item, {ApprovalDecision::Approve{}}, ResolutionRoute::owner, std::nullopt, std::nullopt,
                      true);
}

// Both decide and approveConfirmed end here. The order of the tests settles which outcome is
// reported when several would apply, and nothing is sent until they have all passed.
ResolutionOutcome ApprovalQueue::decideWith(const QueueItem& item, const ApprovalDecision& decision,
                                            ResolutionRoute route, std::optional<bool> reasonGiven,
                                            const std::optional<UUID>& ruleID, bool ownerConfirmed) {
    const PendingRequestID id = item.id();
    const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value);
    // An explicit reasonGiven wins. Otherwise a denial has a reason when its text differs from the
    // default one, and an approval has none.
    const bool withReason = reasonGiven.value_or(deny && deny->reason != defaultDenyReason);
    const ApprovalRequest* approval = item.request.approvalRequest();
    // Questions are not approved or denied. The dereference relies on a request being a question
    // whenever it is not an approval.
    if (!approval) return {Outcome::RefusedQuestion{item.request.inputRequest()->id}};

    ApprovalDecision sent = decision;
    if (withReason) {
        // The capabilities are read again instead of being taken from the row, which may be older
        // than the adapter's present state.
        const std::optional<AdapterCapabilities> capabilities =
            resolver_->capabilities(approval->session.harness);
        if (!capabilities || !capabilities->deliversDecisionReason) return failed(id, noDenialReasonsText);
        // An approval marked as having a reason also fails here, as there is no denial text to
        // validate.
        if (!deny || !DenyReason::validated(deny->reason)) return failed(id, DenyReason::requirement);
        if (!item.canResolveHere) return unavailable(item);
    } else {
        // An approval nobody could classify is treated as destructive; a destructive one runs only
        // on the owner's confirmation, and only where its harness cannot ask in a prompt of its own.
        if (!deny && item.risk.value_or(OperationRisk::destructive) == OperationRisk::destructive &&
            !(ownerConfirmed && item.allowsConfirmedApproval()))
            return {Outcome::RefusedDestructive{id}};
        // Comes after the destructive test, so an unconfirmed destructive approval is reported as
        // refused even on a row that cannot be resolved here.
        if (!item.canResolveHere) return unavailable(item);
        // Only the default text is replaced, by one that fits the owner's current status. If the
        // callback returns nothing, the default is sent. The store still records the denial as one
        // without a reason, because withReason stays false.
        if (deny && deny->reason == defaultDenyReason && manualDenyReason_) {
            const OwnerStatus status = store_->makeSnapshot(clock_->now()).ownerStatus;
            if (std::optional<std::string> replacement = manualDenyReason_(status))
                sent = {ApprovalDecision::Deny{std::move(*replacement)}};
        }
    }

    // The send comes before the record. If it throws, the store has not been told of a resolution,
    // and deliver decides what the error means.
    if (const std::exception_ptr error = attempt([&] { resolver_->resolve(sent, *approval); }))
        return deliver(error, item.request);
    const ApprovalResolution resolution = deny ? ApprovalResolution{ApprovalResolution::Denied{}}
                                               : ApprovalResolution{ApprovalResolution::Approved{}};
    store_->resolveApproval(approval->id, resolution, route, withReason, clock_->now(), approval->session,
                            ruleID);
    refresh();
    return {Outcome::Resolved{id, resolution}};
}

// Turns an exception from a send into an outcome. An adapter's report that this same request is no
// longer pending closes it as resolved elsewhere; other errors become Failed and leave the store
// alone.
ResolutionOutcome ApprovalQueue::deliver(const std::exception_ptr& error, const PendingRequest& request) {
    const PendingRequestID id = request.id();
    try {
        // Rethrowing is how the type of a stored exception can be examined.
        std::rethrow_exception(error);
    } catch (const AdapterError& failure) {
        const auto* approvalGone = std::get_if<AdapterError::RequestNoLongerPending>(&failure.errorCase());
        const ApprovalRequest* approval = request.approvalRequest();
        // The id in the error must match. A report about another request must not close this one.
        if (approvalGone && approval && approvalGone->approval == approval->id) {
            store_->resolveApproval(approval->id, {ApprovalResolution::ResolvedElsewhere{}},
                                    ResolutionRoute::harness, false, clock_->now());
            refresh();
            return {Outcome::Resolved{id, {ApprovalResolution::ResolvedElsewhere{}}}};
        }
        const auto* questionGone = std::get_if<AdapterError::InputNoLongerPending>(&failure.errorCase());
        const InputRequest* question = request.inputRequest();
        if (questionGone && question && questionGone->request == question->id) {
            store_->resolveInput(question->id, {InputResolution::ResolvedElsewhere{}},
                                 ResolutionRoute::harness, clock_->now());
            refresh();
            // A question that is gone is also reported with the approval form of
            // ResolvedElsewhere, while the store gets the input form.
            return {Outcome::Resolved{id, {ApprovalResolution::ResolvedElsewhere{}}}};
        }
    } catch (...) {
    }
    // Reached by adapter errors that did not match above and by exceptions of other types. No
    // refresh is made, and the row stays as it was.
    return failed(id, sys::describe(error, undescribedFailureText));
}

ResolutionOutcome ApprovalQueue::answerByStatus(const QueueItem& item, OwnerStatus status,
                                                const Configuration& configuration) {
    return answerAgainByStatus(item, status, [&](RequestKind kind) {
        // A status without a standing instruction for this kind of request gives an empty text.
        return configuration.standingInstruction(status, kind).value_or(std::string());
    });
}

ResolutionOutcome ApprovalQueue::answerAgainByStatus(const QueueItem& item, OwnerStatus status,
                                                     const StandingInstruction& instruction) {
    const PendingRequestID id = item.id();
    // Statuses that do not decline requests end here, before anything is sent.
    if (!declines(status))
        return failed(id, fmt::format("status {} holds \u2014 nothing to answer", toString(status)));
    if (!item.canResolveHere) return unavailable(item);

    const Snapshot snapshot = store_->makeSnapshot(clock_->now());
    // The row may be older than the store, so a fresh snapshot is asked whether the request still
    // waits. One settled in the meantime is not answered a second time.
    if (!isPending(snapshot, id)) return {Outcome::NothingSelected{}};

    if (const InputRequest* question = item.request.inputRequest())
        return decline(item, *question, status, instruction(RequestKind::question));

    // The question case has returned above, so the request must be an approval here.
    const ApprovalRequest& approval = *item.request.approvalRequest();
    const Agent* agent = agentOf(snapshot, approval.session);
    // Looks for the same operation among those that the agent's record lists as denied.
    const bool deniedBefore =
        agent && std::find(agent->owed.deniedOperations.begin(), agent->owed.deniedOperations.end(),
                           approval.operation) != agent->owed.deniedOperations.end();
    // A repeated operation gets the escalated text, and the instruction callback is not called for
    // it. The dereference needs escalatedInstruction to have a text for every status that
    // declines() accepts.
    const std::string reason =
        deniedBefore ? std::string(*escalatedInstruction(status)) : instruction(RequestKind::approval);
    if (const std::exception_ptr error =
            attempt([&] { resolver_->resolve({ApprovalDecision::Deny{reason}}, approval); }))
        return deliver(error, item.request);
    const ApprovalResolution resolution{ApprovalResolution::DeniedByStatus{status}};
    store_->resolveApproval(approval.id, resolution, ResolutionRoute::owner, false, clock_->now());
    refresh();
    return {Outcome::Resolved{id, resolution}};
}

ResolutionOutcome ApprovalQueue::decline(const QueueItem& item, const InputRequest& question,
                                         OwnerStatus status, const std::string& reason) {
    // canResolveHere covers answering a question, not declining it, so the separate capability is
    // tested here.
    const std::optional<AdapterCapabilities> capabilities = resolver_->capabilities(question.session.harness);
    if (!capabilities || !capabilities->declinesInputRequests) return unavailable(item);
    if (const std::exception_ptr error = attempt([&] { resolver_->decline(question, reason); }))
        return deliver(error, item.request);
    {
        // The draft goes only after the decline was sent, so a failed send keeps what the owner
        // had entered. The block ends before refresh, which takes the same lock.
        std::lock_guard lock(mutex_);
        drafts_.drop(question.id);
    }
    store_->resolveInput(question.id, {InputResolution::DeclinedByStatus{status}}, ResolutionRoute::owner,
                         clock_->now());
    refresh();
    return {Outcome::Declined{question.id}};
}

ResolutionOutcome ApprovalQueue::passThroughSelected() {
    const std::optional<QueueItem> selected = selectedItem();
    if (!selected) return {Outcome::NothingSelected{}};
    return passThrough(*selected);
}

ResolutionOutcome ApprovalQueue::passThroughPending(const QueueItem& item) {
    const Snapshot snapshot = store_->makeSnapshot(clock_->now());
    // Hands the request back only while the owner is available, the agent is set to pass through
    // and the request is still pending. All of this is read from one snapshot, and if any part
    // fails nothing is sent.
    if (snapshot.ownerStatus != OwnerStatus::available) return {Outcome::NothingSelected{}};
    const Agent* agent = agentOf(snapshot, item.request.session());
    if (!agent || !agent->isPassthrough) return {Outcome::NothingSelected{}};
    if (!isPending(snapshot, item.id())) return {Outcome::NothingSelected{}};
    return passThrough(item);
}

ResolutionOutcome ApprovalQueue::passThrough(const QueueItem& item) {
    // Tests the row's own flag, not canResolveHere: a request may be fit to hand back and yet not
    // to resolve here.
    if (!item.canPassThroughHere) return unavailable(item);
    if (const std::exception_ptr error = attempt([&] { resolver_->passThrough(item.request); }))
        return deliver(error, item.request);
    if (const InputRequest* question = item.request.inputRequest()) {
        std::lock_guard lock(mutex_);
        drafts_.drop(question->id);
    }
    // Recorded after the send, so a failed hand-back leaves both the draft and the stored request
    // as they were.
    store_->resolveRequest(item.request, clock_->now());
    refresh();
    return {Outcome::PassedThrough{item.id()}};
}

// Question answers.

std::optional<InputRequest::Question> ApprovalQueue::firstUnansweredQuestion(
    const PendingRequest& request) const {
    const InputRequest* question = request.inputRequest();
    if (!question) return std::nullopt;
    std::lock_guard lock(mutex_);
    const InputRequest::Question* first = drafts_.firstUnanswered(*question);
    // Returns a copy, because the pointer refers to the caller's request.
    return first ? std::optional(*first) : std::nullopt;
}

bool ApprovalQueue::isAnswered(const InputRequest::Question& question, const InputRequestID& request) const {
    std::lock_guard lock(mutex_);
    return drafts_.isAnswered(question, request);
}

int ApprovalQueue::unansweredCount(const InputRequest& request) const {
    std::lock_guard lock(mutex_);
    return drafts_.unansweredCount(request);
}

ApprovalQueue::Selections ApprovalQueue::selections(const InputRequestID& request) const {
    std::lock_guard lock(mutex_);
    return drafts_.selectionsOf(request);
}

ApprovalQueue::FreeText ApprovalQueue::freeText(const InputRequestID& request) const {
    std::lock_guard lock(mutex_);
    return drafts_.freeTextOf(request);
}

ResolutionOutcome ApprovalQueue::chooseOption(const QueueItem& item, std::string_view questionID,
                                              int option) {
    std::lock_guard lock(mutex_);
    return chooseOptionLocked(item, questionID, option);
}

// Expects the caller to hold mutex_, so that choosing a question and recording its option can
// share one lock.
ResolutionOutcome ApprovalQueue::chooseOptionLocked(const QueueItem& item, std::string_view questionID,
                                                    int option) {
    const InputRequest* request = item.request.inputRequest();
    if (!request) return {Outcome::NoSuchOption{item.id()}};
    const InputRequest::Question* question = findQuestion(*request, questionID);
    // Options count from 0: with three of them, 0 to 2 are accepted, while 3 and -1 give
    // NoSuchOption.
    if (!question || option < 0 || static_cast<std::size_t>(option) >= question->options.size())
        return {Outcome::NoSuchOption{item.id()}};
    if (!item.canResolveHere) return unavailable(item);

    drafts_.choose(request->id, *question, question->options[static_cast<std::size_t>(option)].label);
    // The outcome carries the number of questions still open. Zero is what tells
    // chooseOptionAndSubmit to send.
    return {Outcome::OptionRecorded{request->id, drafts_.unansweredCount(*request)}};
}

ResolutionOutcome ApprovalQueue::setFreeText(const QueueItem& item, std::string_view questionID,
                                             std::string_view text) {
    const InputRequest* request = item.request.inputRequest();
    if (!request) return {Outcome::NoSuchOption{item.id()}};
    const InputRequest::Question* question = findQuestion(*request, questionID);
    if (!question || !question->allowsFreeText) return {Outcome::NoSuchOption{item.id()}};
    if (!item.canResolveHere) return unavailable(item);

    // Trimming keeps the rule that stored texts are trimmed. A text of spaces becomes empty, and
    // write then removes the question's text instead of storing one.
    std::string trimmedText = sys::trimmed(text);
    std::lock_guard lock(mutex_);
    drafts_.write(request->id, *question, std::move(trimmedText));
    return {Outcome::OptionRecorded{request->id, drafts_.unansweredCount(*request)}};
}

InputAnswer ApprovalQueue::composeAnswer(const InputRequest& request) const {
    std::lock_guard lock(mutex_);
    return drafts_.compose(request);
}

ResolutionOutcome ApprovalQueue::submitAnswer(const QueueItem& item) {
    const InputRequest* request = item.request.inputRequest();
    if (!request) return {Outcome::NothingSelected{}};
    if (!item.canResolveHere) return unavailable(item);

    InputAnswer answer;
    {
        // The count and the composed answer are taken under one lock, so no other thread can
        // change the draft between the test and the copy. With two questions open, the outcome
        // carries 2 and nothing is sent.
        std::lock_guard lock(mutex_);
        if (const int remaining = drafts_.unansweredCount(*request); remaining > 0)
            return {Outcome::OptionRecorded{request->id, remaining}};
        answer = drafts_.compose(*request);
    }
    // Sends the copy with the lock released, so a slow adapter does not block readers of the
    // queue.
    if (const std::exception_ptr error = attempt([&] { resolver_->answer(*request, answer); }))
        return deliver(error, item.request);
    {
        std::lock_guard lock(mutex_);
        // Dropped only after a successful send; after a failure the owner can submit the same
        // draft again.
        drafts_.drop(request->id);
    }
    store_->resolveInput(request->id, {InputResolution::Answered{}}, ResolutionRoute::owner, clock_->now(),
                         request->session);
    refresh();
    return {Outcome::Answered{request->id}};
}

ResolutionOutcome ApprovalQueue::chooseOptionForSelected(int option) {
    const std::optional<QueueItem> selected = selectedItem();
    if (!selected) return {Outcome::NothingSelected{}};
    return chooseOptionAndSubmit(*selected, option);
}

ResolutionOutcome ApprovalQueue::chooseOptionAndSubmit(const QueueItem& item, int option) {
    const InputRequest* request = item.request.inputRequest();
    if (!request) return {Outcome::NoSuchOption{item.id()}};
    if (!item.canResolveHere) return unavailable(item);
    Outcome outcome;
    {
        std::lock_guard lock(mutex_);
        // The option goes to the first open question: with the first of three answered, it applies
        // to the second. When all are answered, it changes the last one. A request without
        // questions has no target.
        const InputRequest::Question* target = drafts_.firstUnanswered(*request);
        if (!target && !request->questions.empty()) target = &request->questions.back();
        if (!target) return {Outcome::NoSuchOption{item.id()}};
        // The lock is already held here, so the variant that does not take it is called.
        outcome = chooseOptionLocked(item, target->id, option);
    }
    // Zero open questions sends the answer at once, so one choice is enough even on a
    // multiple-choice question. Switching off the sole choice of the last question, with no text
    // typed, leaves 1 open and sends nothing.
    if (outcome == Outcome{Outcome::OptionRecorded{request->id, 0}}) return submitAnswer(item);
    return outcome;
}

}  // namespace glim
