#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/OutcomeMessage.hpp"
#include "Tinyquarter/SessionPane/HudRequestPane.hpp"
#include "Tinyquarter/Shell/MainTask.hpp"

namespace glim::app {
namespace {

ResolutionOutcome noLongerSelected(const QueueItem& item) {
    return {ResolutionOutcome::Failed{item.id(), "This request is no longer selected."}};
}

}  // namespace

void QueueSurfaceController::makeRequestPane() {
    requestPane_ = new HudRequestPane(setup_.width - 24);
    const QPointer<QueueSurfaceController> guard(this);
    HudRequestPane::Actions& actions = requestPane_->actions;
    actions.decide = [guard](const QueueItem& item, const ApprovalDecision& decision) {
        if (guard) guard->performQueueAction([item, decision](ApprovalQueue& queue) {
            return queue.decide(item, decision, ResolutionRoute::owner);
        });
    };
    actions.approveConfirmed = [guard](const QueueItem& item) {
        if (guard) guard->approveConfirmed(item);
    };
    actions.passThrough = [guard](const QueueItem& item) {
        if (guard) guard->performQueueAction([item](ApprovalQueue& queue) { return queue.passThrough(item); });
    };
    actions.chooseOption = [guard](const QueueItem& item, int option) {
        if (guard) guard->performQueueAction([item, option](ApprovalQueue& queue) {
            queue.select(item.id());
            return queue.chooseOptionAndSubmit(item, option);
        });
    };
    actions.alwaysAllow = [guard](const QueueItem& item, ApprovalRuleMatch match, OutcomeReply reply) {
        if (guard) guard->allowFromPane(item, match, std::move(reply));
    };
    actions.denyWithReason = [guard](const QueueItem& item, const std::string& reason, OutcomeReply reply) {
        if (guard) guard->denyFromPane(item, reason, std::move(reply));
    };
    actions.open = [guard] {
        if (guard) guard->openSelected();
    };
    actions.close = [guard] {
        if (guard && guard->requestClose) guard->requestClose();
    };
    actions.returnKeys = [guard] {
        if (guard) guard->root_->setFocus(Qt::OtherFocusReason);
    };
    requestPane_->onRebuilt = [guard] {
        if (!guard) return;
        guard->updateKeyHints();
        guard->fitScrollToContent();
        if (guard->onDidRender) guard->onDidRender();
    };
}

bool QueueSurfaceController::beginComposing(const PendingRequestID& request, PaneComposition composition) {
    if (!requestPane_) return false;
    composeWhenShown_ = std::pair{request, composition};
    composeIfShown();
    return true;
}

void QueueSurfaceController::refreshRequestPane() {
    if (!requestPane_) return;
    requestPane_->update({.item = renderedSelection_,
                          .snapshot = snapshot_ ? &*snapshot_ : nullptr,
                          .now = setup_.clock->now(),
                          .openTitle = renderedOpenAction_ ? std::optional(renderedOpenAction_->title())
                                                           : std::nullopt});
    composeIfShown();
}

void QueueSurfaceController::composeIfShown() {
    const std::optional<QueueItem>& shown = requestPane_->item();
    if (confirmWhenShown_ && shown && shown->id() == *confirmWhenShown_) {
        confirmWhenShown_.reset();
        requestPane_->beginConfirmingApproval();
    }
    if (!composeWhenShown_ || !shown || shown->id() != composeWhenShown_->first) return;
    const PaneComposition composition = composeWhenShown_->second;
    composeWhenShown_.reset();
    if (composition == PaneComposition::alwaysAllow) requestPane_->beginAlwaysAllow();
    else requestPane_->beginDenyWithReason();
}

void QueueSurfaceController::reportSettled(const ResolutionOutcome& outcome) {
    // The pane moves on to the next request and its status line with it; the message line stays.
    if (!std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value)) return;
    const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
    showMessage(sentence.text, sentence.colour);
}

bool QueueSurfaceController::paneShows(const QueueItem& item) const {
    const std::optional<QueueItem>& shown = requestPane_ ? requestPane_->item() : std::nullopt;
    return open_ && shown && shown->id() == item.id() && shown->request.session() == item.request.session();
}

void QueueSurfaceController::allowFromPane(const QueueItem& item, ApprovalRuleMatch match, OutcomeReply reply) {
    if (!paneShows(item)) {
        reply(noLongerSelected(item));
        return;
    }
    [](QueueSurfaceController* self, QueueItem item, ApprovalRuleMatch match, OutcomeReply reply) -> MainTask {
        auto allow = offMain(self, [queue = self->setup_.queue, request = item.request, match] {
            return queue->allowByRule(request, match);
        });
        const ResolutionOutcome outcome = co_await allow;
        reply(outcome);
        self->reportSettled(outcome);
        self->reloadFromQueue();
    }(this, item, match, std::move(reply));
}

void QueueSurfaceController::denyFromPane(const QueueItem& item, const std::string& reason, OutcomeReply reply) {
    if (!paneShows(item)) {
        reply(noLongerSelected(item));
        return;
    }
    [](QueueSurfaceController* self, QueueItem item, std::string reason, OutcomeReply reply,
       std::uint64_t revision) -> MainTask {
        auto deny = offMain(self, [queue = self->setup_.queue, request = item.request, reason] {
            return queue->denySelected(request, reason);
        });
        const ResolutionOutcome outcome = co_await deny;
        reply(outcome);
        self->reportSettled(outcome);
        self->reloadFromQueue();
        self->dismissIfEmptied(outcome, revision);
    }(this, item, reason, std::move(reply), interactionRevision_);
}

}  // namespace glim::app
