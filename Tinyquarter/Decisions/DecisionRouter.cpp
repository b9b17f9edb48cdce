/*
 * Turns office clicks into approval queue operations, as coroutines that hop to a worker for the
 * queue and come back to touch the pane. The lambdas given to offMain capture by value and leave
 * the office alone; what they return crosses back through co_await. answer and decide name no
 * request and look up the session's first row anew, while passThrough, alwaysAllow, denyWithReason
 * and reveal carry a particular one. After a queue operation the pane is refilled by focus, which
 * rereads the queue instead of trusting what was shown before.
 */
#include "Tinyquarter/Decisions/DecisionRouter.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <utility>

namespace glim::app {
namespace {

// The queue's own order decides which row is first. The row is returned as a copy, so it stays
// valid after the refreshed list is gone.
std::optional<QueueItem> firstOfSession(const std::vector<QueueItem>& items, const SessionID& session) {
    for (const QueueItem& item : items) {
        if (item.request.session() == session) return item;
    }
    return std::nullopt;
}

// Ends a decision that found no row to act on: the notice is plain, not a warning, and the pane is
// emptied here because the callers return without starting focus.
void showNoLongerPending(OfficePane& office) {
    office.showNotice(std::string(DecisionRouter::noLongerPending), false);
    office.showApproval(std::nullopt, {}, {}, {});
}

}  // namespace

DecisionRouter::DecisionRouter(OutcomeWording wording, QObject* parent)
    : QObject(parent), wording_(std::move(wording)) {}

ResolutionOutcome DecisionRouter::unavailable(const PendingRequest& request) {
    return {ResolutionOutcome::Failed{request.id(), "Approval queue is unavailable."}};
}

void DecisionRouter::showOutcome(OfficePane& office, const ResolutionOutcome& outcome,
                                 bool warnUnlessPositive) const {
    const OutcomeSentence sentence = wording_(outcome);
    // The wording's colour carries the severity. A sentence that is neither positive nor negative
    // warns when warnUnlessPositive is true, as decide asks, and stays a plain notice when it is
    // false.
    const bool warning = warnUnlessPositive ? !(sentence.colour == palette::positive())
                                            : sentence.colour == palette::negative();
    office.showNotice(sentence.text, warning);
}

MainTask DecisionRouter::focus(Queue queue, Office office, SessionID session,
                               std::optional<PendingRequest> denyReasonFor,
                               std::optional<PendingRequest> alwaysAllowFor) {
    struct Found {
        std::optional<QueueItem> item;
        ApprovalQueue::Selections selections;
        ApprovalQueue::FreeText freeText;
    };
    // The row, its selections and its free text are read in one worker call, so the pane is filled
    // from a single reading. A row that is no input request leaves both maps empty.
    auto reading = offMain(this, [queue, session] {
        Found found{firstOfSession(queue->refresh(), session), {}, {}};
        if (!found.item) return found;
        queue->select(found.item->id());
        if (const InputRequest* input = found.item->request.inputRequest()) {
            found.selections = queue->selections(input->id);
            found.freeText = queue->freeText(input->id);
        }
        return found;
    });
    Found found = co_await reading;
    if (!found.item) {
        office->showApproval(std::nullopt, {}, {}, {});
        co_return;
    }
    const QueueItem& item = *found.item;
    if (item.isQuestion()) {
        // Entries with nothing in them must go before `answered` is built, or a question whose
        // choice was taken back would still count as answered. With selections {q1: none, q2: one}
        // and free text {q1: "", q3: "x"}, answered becomes {q2, q3}.
        std::erase_if(found.selections, [](const auto& entry) { return entry.second.empty(); });
        std::erase_if(found.freeText, [](const auto& entry) { return entry.second.empty(); });
        std::set<std::string> answered;
        for (const auto& entry : found.selections) answered.insert(entry.first);
        for (const auto& entry : found.freeText) answered.insert(entry.first);
        office->showApproval(item, answered, found.selections, found.freeText);
        co_return;
    }
    office->showApproval(item, {}, {}, {});
    // The row may have changed since the editor was asked for. The deny reason needs the same id
    // and session, while always-allow compares the whole request, so a rule is not offered for a
    // request that differs from the one chosen.
    if (denyReasonFor && denyReasonFor->id() == item.id() && denyReasonFor->session() == session) {
        office->revealDenyReason(item);
    }
    if (alwaysAllowFor && *alwaysAllowFor == item.request) office->revealAlwaysAllow(item);
}

MainTask DecisionRouter::answer(Queue queue, Office office, SessionID session, AnswerOperation operation) {
    auto answering = offMain(this, [queue, session, operation]() -> std::optional<ResolutionOutcome> {
        const std::optional<QueueItem> item = firstOfSession(queue->refresh(), session);
        // An answer goes only to a question: when an approval has become the session's first row,
        // this reads as no longer pending and the queue is not touched.
        if (!item || !item->isQuestion()) return std::nullopt;
        if (const auto* choose = std::get_if<Choose>(&operation)) {
            return queue->chooseOption(*item, choose->question, choose->option);
        }
        if (const auto* type = std::get_if<Type>(&operation))
            return queue->setFreeText(*item, type->question, type->text);
        // Submit is the one alternative left once Choose and Type are ruled out; a new
        // AnswerOperation alternative would land here unless it gets its own branch.
        return queue->submitAnswer(*item);
    });
    const std::optional<ResolutionOutcome> outcome = co_await answering;
    if (!outcome) {
        showNoLongerPending(*office);
        co_return;
    }
    // A recorded option needs no sentence, as focus shows the choice in the pane; clearing the
    // line also removes a notice left by an earlier step.
    if (std::holds_alternative<ResolutionOutcome::OptionRecorded>(outcome->value)) {
        office->showNotice(std::nullopt, false);
    } else {
        showOutcome(*office, *outcome, false);
    }
    focus(queue, office, session);
}

MainTask DecisionRouter::decide(Queue queue, Office office, SessionID session, ApprovalDecision decision) {
    auto deciding = offMain(this, [queue, session, decision]() -> std::optional<ResolutionOutcome> {
        const std::optional<QueueItem> item = firstOfSession(queue->refresh(), session);
        if (!item) return std::nullopt;
        return queue->decide(*item, decision, ResolutionRoute::owner);
    });
    const std::optional<ResolutionOutcome> outcome = co_await deciding;
    if (!outcome) {
        showNoLongerPending(*office);
        co_return;
    }
    // Strict warning: after a decision, anything but a positive outcome has to stand out.
    showOutcome(*office, *outcome, true);
    focus(queue, office, session);
}

void DecisionRouter::passThrough(const Queue& queue, const Office& office, const SessionID& session,
                                 const PendingRequestID& request) {
    // An office with no selected session compares unequal to any session, so it returns here too.
    if (office->selectedSession() != session) return;
    const std::optional<QueueItem> item = office->selectedItem();
    if (!item || item->id() != request || item->request.session() != session || !item->canPassThroughHere)
        return;
    // The item goes into the task as a copy, so the request handed back stays the one checked here
    // even if the pane changes during the call.
    passThroughTask(queue, office, session, *item);
}

MainTask DecisionRouter::passThroughTask(Queue queue, Office office, SessionID session, QueueItem item) {
    auto passing = offMain(this, [queue, item] { return queue->passThrough(item); });
    const ResolutionOutcome outcome = co_await passing;
    // The user may have moved on meanwhile; then the outcome is not theirs to read.
    if (office->selectedSession() != session) co_return;
    const std::optional<QueueItem> shown = office->selectedItem();
    // An empty pane does not stop the outcome, since the request may have left it meanwhile; only
    // a different request in its place does.
    if (shown && shown->id() != item.id()) co_return;
    showOutcome(*office, outcome, false);
    focus(queue, office, session);
}

MainTask DecisionRouter::alwaysAllow(Queue queue, Office office, PendingRequest request,
                                     ApprovalRuleMatch match, OutcomeHandler done) {
    if (!queue) {
        done(unavailable(request));
        co_return;
    }
    auto allowing = offMain(this, [queue, request, match] { return queue->allowByRule(request, match); });
    const ResolutionOutcome outcome = co_await allowing;
    // A missing office skips the refocus alone: `done` still gets the outcome, so its caller hears
    // back on this path as well as without a queue.
    if (office) focus(queue, office, request.session());
    done(outcome);
}

MainTask DecisionRouter::denyWithReason(Queue queue, Office office, PendingRequest request,
                                        std::string reason, OutcomeHandler done) {
    if (!queue) {
        done(unavailable(request));
        co_return;
    }
    auto denying = offMain(this, [queue, request, reason] { return queue->denySelected(request, reason); });
    const ResolutionOutcome outcome = co_await denying;
    if (office) focus(queue, office, request.session());
    done(outcome);
}

MainTask DecisionRouter::reveal(Queue queue, std::function<Queue()> current, PendingRequestID request,
                                SessionID session,
                                std::function<void(const QueueItem&, const std::vector<QueueItem>&)> found) {
    auto refreshing = offMain(this, [queue] { return queue->refresh(); });
    const std::vector<QueueItem> items = co_await refreshing;
    // The queue can be replaced during each wait, so it is compared after both: here before
    // selecting in it, and below before `found` receives its rows.
    if (current() != queue) co_return;
    const QueueItem* match = nullptr;
    for (const QueueItem& item : items) {
        if (item.id() == request && item.request.session() == session) {
            match = &item;
            break;
        }
    }
    if (!match) co_return;
    const QueueItem item = *match;
    auto selecting = offMain(this, [queue, id = item.id()] { queue->select(id); });
    co_await selecting;
    if (current() == queue) found(item, items);
}

}  // namespace glim::app
