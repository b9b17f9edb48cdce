#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/QueueDetailPanel.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>

#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr const char* noLongerSelectedText = "This request is no longer selected.";
constexpr int hudSessionPaneHeight = 320;

ResolutionOutcome noLongerSelected(const QueueItem& item) {
    return {ResolutionOutcome::Failed{item.id(), noLongerSelectedText}};
}

const QueueItem* findItem(const std::vector<QueueItem>& items, const PendingRequestID& id) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const QueueItem& each) { return each.id() == id; });
    return found == items.end() ? nullptr : &*found;
}

}  // namespace

void QueueSurfaceController::makeHudSessionPane() {
    hudSessionPane_ = new SessionPaneView(setup_.iconRenderer.get(), *setup_.timers);
    hudSessionPane_->setObjectName(QStringLiteral("hudSessionPane"));
    // The rail's window fits its content: a followed log, which hints only a few rows, keeps the
    // detail's height rather than folding to one row when its cursor moves.
    hudSessionPane_->setMinimumHeight(hudSessionPaneHeight);
    // The HUD's surface draws the background behind the rail.
    hudSessionPane_->setDrawsBackground(false);
    hudSessionPane_->hide();
    hudSessionPane_->opener = setup_.opener;
    hudSessionPane_->setExplanations(explanations_.get());
    hudSessionPane_->setWatch(setup_.paneWatch.get());
    const QPointer<QueueSurfaceController> guard(this);
    hudSessionPane_->now = [guard] { return guard ? guard->setup_.clock->now() : Date{}; };
    hudSessionPane_->logProvider = [guard](const SessionID& session) {
        return guard ? guard->sessionLogOf(session) : std::nullopt;
    };
    // Keys the pane leaves go to the surface's own actions.
    hudSessionPane_->onHostKey = [guard](const Key& key) {
        if (guard) guard->handleKey(key);
    };
    hudSessionPane_->setCardActions(hudCardActions());
    hudSessionPane_->onDismissCircles = [guard] {
        if (!guard || !guard->onDismissCircles) return;
        if (const std::optional<SessionCard>& card = guard->hudSessionPane_->card())
            guard->onDismissCircles(card->session);
    };
    PaneActions& actions = hudSessionPane_->OfficeSessionPane::actions;
    actions.close = [guard] {
        if (guard) guard->returnToOverview();
    };
    actions.selectSession = [guard](const SessionID& session) {
        if (guard) guard->inspectSession(session, true);
    };
    actions.openRequest = [guard](const SessionOpener::Action& action) {
        if (guard) guard->openSession(action);
    };
    actions.decide = [guard](const ApprovalDecision& decision) {
        if (guard)
            guard->runHostedPaneAction(
                [decision](ApprovalQueue& queue, const QueueItem& item) {
                    return queue.decide(item, decision, ResolutionRoute::owner);
                },
                true);
    };
    actions.choose = [guard](const std::string& question, int option) {
        if (guard)
            guard->runHostedPaneAction(
                [question, option](ApprovalQueue& queue, const QueueItem& item) {
                    return queue.chooseOption(item, question, option);
                },
                false);
    };
    actions.freeText = [guard](const std::string& question, const std::string& text) {
        if (guard)
            guard->runHostedPaneAction(
                [question, text](ApprovalQueue& queue, const QueueItem& item) {
                    return queue.setFreeText(item, question, text);
                },
                false);
    };
    actions.submit = [guard] {
        if (guard)
            guard->runHostedPaneAction(
                [](ApprovalQueue& queue, const QueueItem& item) { return queue.submitAnswer(item); }, true);
    };
    actions.alwaysAllow = [guard](const QueueItem& item, ApprovalRuleMatch match,
                                  PaneActions::OutcomeHandler reply) {
        if (guard)
            guard->allowFromHUDPane(item, match, std::move(reply));
        else
            reply(noLongerSelected(item));
    };
    actions.denyWithReason = [guard](const QueueItem& item, const std::string& reason,
                                     PaneActions::OutcomeHandler reply) {
        if (guard)
            guard->denyFromHUDPane(item, reason, std::move(reply));
        else
            reply(noLongerSelected(item));
    };
}

PaneCardActions QueueSurfaceController::hudCardActions() {
    const QPointer<QueueSurfaceController> guard(this);
    PaneCardActions card;
    card.copyResume = [guard] {
        if (guard) guard->copyResumeCommand();
    };
    card.copyID = [guard] {
        if (guard) guard->copySessionIdentifier();
    };
    card.open = [guard](const SessionOpener::Action& action) {
        if (guard) guard->openSession(action);
    };
    card.passThrough = [guard] {
        if (guard)
            guard->runHostedPaneAction(
                [](ApprovalQueue& queue, const QueueItem& item) { return queue.passThrough(item); }, true);
    };
    return card;
}

std::optional<SessionLog> QueueSurfaceController::sessionLogOf(const SessionID& session) const {
    if (!snapshot_) return std::nullopt;
    for (const Agent& agent : snapshot_->agents) {
        if (agent.id != session) continue;
        const std::optional<SessionCard>& shown = hudSessionPane_ ? hudSessionPane_->card() : std::nullopt;
        return sessionLog(agent, shown && shown->session == session ? shown->activityNote : std::nullopt);
    }
    return std::nullopt;
}

std::optional<QueueItem> QueueSurfaceController::queueItemForSession(
    const SessionID& session, const std::vector<QueueItem>& items) const {
    if (renderedSelection_ && renderedSelection_->request.session() == session &&
        findItem(items, renderedSelection_->id()))
        return renderedSelection_;
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const QueueItem& item) { return item.request.session() == session; });
    if (found == items.end()) return std::nullopt;
    return *found;
}

bool QueueSurfaceController::isRailShowingSessionPane() const {
    return hudSessionPane_ && rail_->content() == RailContent::session && hudShowsSessionPane_;
}

void QueueSurfaceController::refreshHUDSessionPane(const std::vector<QueueItem>& items, Date now) {
    if (!hudSessionPane_) return;
    const std::optional<SessionCard> card = inspectedCard(now);
    std::optional<QueueItem> item;
    if (const std::optional<SessionID>& pinned = rail_->pinnedSession())
        item = queueItemForSession(*pinned, items);
    if (item) {
        hudShowsSessionPane_ = true;
    } else if (rail_->reportedSubagent()) {
        hudShowsSessionPane_ = false;
    } else if (card && card->canInterrupt && onPrepareInterrupt && onInterrupt) {
        hudShowsSessionPane_ = true;
    } else {
        const std::optional<SessionCard>& shown = hudSessionPane_->card();
        const bool stillFollowed =
            card && shown && shown->session == card->session && hudSessionPane_->isFollowViewShown();
        hudShowsSessionPane_ = stillFollowed || (card && card->circles);
    }
    PaneActions& actions = hudSessionPane_->OfficeSessionPane::actions;
    actions.prepareInterrupt = onPrepareInterrupt;
    actions.interrupt = onInterrupt;
    actions.setPassthrough = onSetPassthrough;
    actions.dismissCircles = onDismissCircles;
    PaneCardActions cardActions = hudCardActions();
    if (onDismissSession) {
        const QPointer<QueueSurfaceController> guard(this);
        cardActions.dismissSubagent = [guard](const SessionID& session) {
            if (guard) guard->dismissErroredSession(session);
        };
        cardActions.dismiss = [guard] {
            if (!guard) return;
            if (const std::optional<SessionID> session = guard->detailSession())
                guard->dismissErroredSession(*session);
        };
    }
    hudSessionPane_->setCardActions(std::move(cardActions));
    updateHudSessionPane(card, item, {}, {}, {});
    if (card && item && item->isQuestion()) syncHUDQuestionState(*card, *item);
}

void QueueSurfaceController::updateHudSessionPane(const std::optional<SessionCard>& card,
                                                  const std::optional<QueueItem>& item,
                                                  const std::set<std::string>& answered,
                                                  const ApprovalQueue::Selections& selections,
                                                  const ApprovalQueue::FreeText& freeText) {
    std::optional<TeamMember> team;
    const std::optional<SessionID> session = detailSession();
    if (const std::shared_ptr<const TeamMember> roster = session ? teamRoster() : nullptr) {
        if (const TeamMember* member = roster->find(*session)) team = *member;
    }
    hudSessionPane_->update(card, item, answered, selections, freeText, SessionPaneView::Density{}, team);
}

void QueueSurfaceController::syncHUDQuestionState(SessionCard card, QueueItem item) {
    [](QueueSurfaceController* self, SessionCard card, QueueItem item) -> MainTask {
        const InputRequestID question = std::get<InputRequestID>(item.id().value);
        auto read = offMain(self, [queue = self->setup_.queue, question] {
            return std::tuple{queue->selections(question), queue->freeText(question), queue->items()};
        });
        const auto [selections, freeText, items] = co_await read;
        // Another session pinned, or the pane moved on, while the queue was read: this is stale.
        if (!findItem(items, item.id()) || self->rail_->pinnedSession() != item.request.session() ||
            self->hudSessionPane_->request() != item)
            co_return;
        std::set<std::string> answered;
        for (const auto& [id, chosen] : selections)
            if (!chosen.empty()) answered.insert(id);
        for (const auto& [id, text] : freeText)
            if (!text.empty()) answered.insert(id);
        self->updateHudSessionPane(card, item, answered, selections, freeText);
    }(this, std::move(card), std::move(item));
}

bool QueueSurfaceController::beginComposing(const PendingRequestID& request, PaneComposition composition) {
    if (!hudSessionPane_ || !snapshot_) return false;
    const std::vector<PendingRequest> pending = snapshot_->pendingRequests();
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [&](const PendingRequest& each) { return each.id() == request; });
    if (found == pending.end()) return false;
    composeWhenShown_ = std::pair{request, composition};
    inspectSession(found->session(), true);
    return true;
}

void QueueSurfaceController::composeInPane(const QueueItem& item, PaneComposition composition) {
    composeWhenShown_ = std::pair{item.id(), composition};
    // The pane shows the selected request of its session: select this one, then pin its session.
    selectRow(item.id());
    inspectSession(item.request.session(), true);
}

void QueueSurfaceController::keyToPane(const QueueItem& item, Key key) {
    keyWhenShown_ = std::pair{item.id(), key};
    inspectSession(item.request.session(), true);
}

void QueueSurfaceController::updateRailKey() {
    if (!hudSessionPane_ || !rail_) return;
    QueueDetailPanel& panel = rail_->panel();
    const bool typing = isRailShowingSessionPane() && hudSessionPane_->denyReason().isComposing();
    if (typing == panel.acceptsKey()) return;
    panel.setAcceptsKey(typing);
    // The keyboard goes back to the surface once the reason is sent, not to whichever window the
    // window manager had active for a moment when the field opened.
    if (typing) panel.makeKey(root_->window());
}

void QueueSurfaceController::composeIfShown() {
    if (!hudShowsSessionPane_) return;
    const std::optional<QueueItem>& shown = hudSessionPane_->request();
    if (keyWhenShown_ && shown && shown->id() == keyWhenShown_->first) {
        const Key key = keyWhenShown_->second;
        keyWhenShown_.reset();
        hudSessionPane_->handleKey(key);
    }
    if (!composeWhenShown_) return;
    if (!shown || shown->id() != composeWhenShown_->first) return;
    const PaneComposition composition = composeWhenShown_->second;
    composeWhenShown_.reset();
    if (composition == PaneComposition::alwaysAllow)
        hudSessionPane_->beginAlwaysAllow();
    else
        hudSessionPane_->beginDenyWithReason();
}

void QueueSurfaceController::reportSettled(const ResolutionOutcome& outcome) {
    if (!std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value)) return;
    const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
    showMessage(sentence.text, sentence.colour);
}

bool QueueSurfaceController::hudPaneShows(const PendingRequestID& request, const SessionID& session) const {
    const std::optional<QueueItem>& shown = hudSessionPane_ ? hudSessionPane_->request() : std::nullopt;
    return rail_->pinnedSession() == session && shown && shown->id() == request &&
           shown->request.session() == session;
}

void QueueSurfaceController::runHostedPaneAction(PaneOperation operation, bool mayDismiss) {
    const std::optional<QueueItem>& shown = hudSessionPane_ ? hudSessionPane_->request() : std::nullopt;
    if (!shown || rail_->pinnedSession() != shown->request.session()) return;
    [](QueueSurfaceController* self, QueueItem item, PaneOperation operation, bool mayDismiss,
       std::uint64_t revision) -> MainTask {
        auto refresh = offMain(self, [queue = self->setup_.queue] { return queue->refresh(); });
        const std::vector<QueueItem> items = co_await refresh;
        const QueueItem* current = findItem(items, item.id());
        if (!current || self->rail_->pinnedSession() != item.request.session()) {
            if (self->hudPaneShows(item.id(), item.request.session()))
                self->hudSessionPane_->showStatus("no longer pending", palette::secondaryLabel());
            self->reloadFromQueue();
            co_return;
        }
        auto run = offMain(self, [queue = self->setup_.queue, operation = std::move(operation),
                                  current = *current] { return operation(*queue, current); });
        const ResolutionOutcome outcome = co_await run;
        if (self->hudPaneShows(item.id(), item.request.session())) {
            const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
            self->hudSessionPane_->showStatus(sentence.text, sentence.colour);
        }
        self->reloadFromQueue();
        if (mayDismiss) self->dismissIfEmptied(outcome, revision);
    }(this, *shown, std::move(operation), mayDismiss, interactionRevision_);
}

void QueueSurfaceController::allowFromHUDPane(const QueueItem& item, ApprovalRuleMatch match,
                                              PaneActions::OutcomeHandler reply) {
    if (!hudPaneShows(item.id(), item.request.session())) {
        reply(noLongerSelected(item));
        return;
    }
    [](QueueSurfaceController* self, QueueItem item, ApprovalRuleMatch match,
       PaneActions::OutcomeHandler reply) -> MainTask {
        auto allow = offMain(self, [queue = self->setup_.queue, request = item.request, match] {
            return queue->allowByRule(request, match);
        });
        const ResolutionOutcome outcome = co_await allow;
        self->reportSettled(outcome);
        self->reloadFromQueue();
        reply(self->hudPaneShows(item.id(), item.request.session()) ? outcome : noLongerSelected(item));
    }(this, item, match, std::move(reply));
}

void QueueSurfaceController::denyFromHUDPane(const QueueItem& item, const std::string& reason,
                                             PaneActions::OutcomeHandler reply) {
    if (!hudPaneShows(item.id(), item.request.session())) {
        reply(noLongerSelected(item));
        return;
    }
    [](QueueSurfaceController* self, QueueItem item, std::string reason, PaneActions::OutcomeHandler reply,
       std::uint64_t revision) -> MainTask {
        auto deny = offMain(self, [queue = self->setup_.queue, request = item.request, reason] {
            return queue->denySelected(request, reason);
        });
        const ResolutionOutcome outcome = co_await deny;
        self->reportSettled(outcome);
        self->reloadFromQueue();
        self->dismissIfEmptied(outcome, revision);
        reply(self->hudPaneShows(item.id(), item.request.session()) ? outcome : noLongerSelected(item));
    }(this, item, reason, std::move(reply), interactionRevision_);
}

}  // namespace glim::app
