/*
 * Turns keys into the queue surface's actions. `routeKey` offers a key to a waiting confirmation,
 * the hand-off reader and the session pane before `handleKey` maps it to a command. Work on the
 * queue runs through `offMain` in small coroutines, which afterwards reload the surface and, for
 * decisions, show the outcome. The checks made here go by `renderedSelection_`, while most queue
 * operations act on the queue's own selected item. `interactionRevision_` is noted when an
 * operation starts and compared before a delayed close, so a change in between keeps the surface
 * open.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <set>
#include <type_traits>

namespace glim::app {
namespace {

constexpr double dismissDelay = 0.6;

// Only a request that is settled may close the HUD; a declined question, a refusal or a failure
// leaves it for the user to read.
bool settles(const ResolutionOutcome& outcome) {
    return std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value) ||
           std::holds_alternative<ResolutionOutcome::Answered>(outcome.value) ||
           std::holds_alternative<ResolutionOutcome::PassedThrough>(outcome.value);
}

}  // namespace

// The order of the steps is their precedence, as each one that takes the key returns. While a
// confirmation waits, even h and esc stay with it.
void QueueSurfaceController::routeKey(Key key) {
    if (routeConfirmationKey(key)) return;
    // While the rail shows the session pane, h is the pane's to ignore, not the reader's.
    const bool paneShown = isRailShowingSessionPane();
    if (key.command == KeyCommand::handoffs && !paneShown && !handoffs_->reader().entry().hidden) {
        handoffs_->showHandoff(std::nullopt);
        return;
    }
    if (handoffs_->isReading()) {
        handoffs_->routeKey(key);
        return;
    }
    // Esc stops a reading before the pane can take it to close the surface.
    if (key.command == KeyCommand::close && stopSelectedReading()) return;
    // The pane hands what it does not take back to `handleKey`.
    if (paneShown) {
        paneHost_->pane().handleHostedKey(key);
        updateRailKey();
    } else {
        handleKey(key);
    }
}

// Carries out one command, for keys that come directly and for those the pane hands back.
// `inDetail` is true only on the HUD with its rail visible, and changes what several keys do.
void QueueSurfaceController::handleKey(Key key) {
    // The old message goes first, so that one shown below for this key stays.
    hideMessage();
    const std::optional<QueueItem>& selection = renderedSelection_;
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    // While the HUD shows a session's detail, the list's keys leave its requests alone.
    const bool inDetail = hud && rail_->isVisible();
    // The Activity tab has the first say over every key while it shows.
    if (inDetail && !sessionDetail_->isHidden() && sessionDetail_->handleRailKey(key)) return;
    // This first switch only filters: with the detail open, keys that move the selection or decide
    // a request end here. The others go on to the second switch.
    switch (key.command) {
        case KeyCommand::option:
        case KeyCommand::up:
        case KeyCommand::down:
        case KeyCommand::approve:
        case KeyCommand::deny:
        case KeyCommand::passThrough:
        case KeyCommand::denyWithReason:
        case KeyCommand::alwaysAllow:
            if (inDetail) return;
            break;
        default:
            break;
    }
    switch (key.command) {
        case KeyCommand::option:
            // With `onReveal_` set, a digit on a question only points to the office. In the other
            // cases it goes to the queue.
            if (onReveal_ && selection && selection->isQuestion()) {
                showMessage("answer this in the office — ⏎ opens it there", palette::caution());
                return;
            }
            performQueueAction([option = key.option](ApprovalQueue& queue) {
                return queue.chooseOptionForSelected(option);
            });
            return;
        case KeyCommand::up:
        case KeyCommand::down:
            // A surface whose content is not the queue takes the key without moving anything.
            if (setup_.content == SurfaceContent::queue) moveSelection(key.command == KeyCommand::down);
            return;
        case KeyCommand::approve:
            // y only asks: no single key lets a destructive command run.
            if (selection && selection->allowsConfirmedApproval()) {
                askToApprove(*selection);
                return;
            }
            performQueueAction(
                [](ApprovalQueue& queue) { return queue.decideSelected({ApprovalDecision::Approve{}}); });
            return;
        case KeyCommand::deny:
            // Denies at once with the queue's default reason; `denyWithReason` below has one
            // composed instead.
            performQueueAction([](ApprovalQueue& queue) {
                return queue.decideSelected(
                    {ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
            });
            return;
        case KeyCommand::open:
            // In the detail this opens the session shown there, not the selected request's, and
            // does nothing in the rail's other modes.
            if (!inDetail)
                openSelected();
            else if (rail_->mode() == DetailMode::session)
                openDetailSession();
            return;
        case KeyCommand::close:
            // Esc works outwards, one layer for each press: it stops a reading, then leaves the
            // detail, then closes the surface.
            if (stopSelectedReading()) return;
            if (inDetail)
                returnToOverview();
            else if (requestClose)
                requestClose();
            return;
        case KeyCommand::nextCharacter:
            cycleRoster(+1);
            return;
        case KeyCommand::previousCharacter:
            cycleRoster(-1);
            return;
        case KeyCommand::copyResume:
            copyResumeCommand();
            return;
        case KeyCommand::copyIdentifier:
            copySessionIdentifier();
            return;
        case KeyCommand::copyOutput:
            copyCardOutput();
            return;
        case KeyCommand::togglePassthrough:
            toggleInspectedPassthrough();
            return;
        case KeyCommand::dismiss:
            dismissInspectedSession();
            return;
        case KeyCommand::watch:
            watchSession();
            return;
        case KeyCommand::explain:
            if (selection) presentExplanation(*selection, true);
            return;
        case KeyCommand::readScript:
            if (selection) presentExplanation(*selection, false);
            return;
        case KeyCommand::upLevel:
            if (inDetail && rail_->mode() == DetailMode::session) goUpLevel();
            return;
        case KeyCommand::passThrough:
            performQueueAction([](ApprovalQueue& queue) { return queue.passThroughSelected(); });
            return;
        case KeyCommand::denyWithReason:
            if (selection && selection->canDenyWithReason()) revealForComposing(*selection, false);
            return;
        case KeyCommand::alwaysAllow:
            if (selection && selection->offersRule()) revealForComposing(*selection, true);
            return;
        case KeyCommand::diff:
        case KeyCommand::nextFile:
            // These two keys need a pane and a selected approval; for a question they do nothing.
            if (paneHost_ && selection && selection->isApproval()) keyToPane(*selection, key);
            return;
        case KeyCommand::commit:
            // On the HUD, ⏎ inspects the selected request's session, unless the detail already
            // shows. Elsewhere it hands the session to `onReveal_` and then closes the surface.
            if (hud) {
                if (!inDetail && selection) inspectSession(selection->request.session(), true);
            } else if (selection && onReveal_) {
                onReveal_(selection->request.session());
                if (requestClose) requestClose();
            }
            return;
        default:
            return;
    }
}

// A session pinned in the rail goes before the selected request's. With neither, or without an
// `onWatch`, the key does nothing.
void QueueSurfaceController::watchSession() {
    std::optional<SessionID> session = rail_->pinnedSession();
    if (!session && renderedSelection_) session = renderedSelection_->request.session();
    if (!session || !onWatch) return;
    // The reply may come after this controller is gone, so it holds a QPointer, which turns null
    // by then, and not a bare `this`.
    onWatch(*session, root_->window(),
            [guard = QPointer<QueueSurfaceController>(this)](const std::string& text) {
                if (guard) guard->showMessage(text, palette::secondaryLabel());
            });
}

void QueueSurfaceController::revealForComposing(const QueueItem& item, bool rule) {
    // The HUD composes rules and reasons in its pane; the popover hands the request on.
    if (paneHost_) {
        composeInPane(item, rule ? PaneComposition::alwaysAllow : PaneComposition::denyReason);
        return;
    }
    if (setup_.presentation != SurfacePresentation::popover) return;
    const auto& reveal = rule ? onRevealAlwaysAllow : onRevealDenyReason;
    // Without a callback to take the request, the popover stays open.
    if (!reveal) return;
    reveal(item);
    if (requestClose) requestClose();
}

// Returns true for as long as a confirmation waits, even for keys it ignores, so `routeKey` passes
// them to nothing else.
bool QueueSurfaceController::routeConfirmationKey(Key key) {
    if (!confirmingApproval_) return false;
    // Every other key waits until the owner answered the question.
    if (key.command == KeyCommand::commit) approveConfirmed(*confirmingApproval_);
    if (key.command == KeyCommand::close) cancelApproval();
    return true;
}

void QueueSurfaceController::askToApprove(const QueueItem& item) {
    // Checked here too, so the question cannot come up for a request that does not allow it,
    // whoever calls.
    if (!item.allowsConfirmedApproval()) return;
    hideMessage();
    confirmingApproval_ = item;
    reloadQueue();
}

// Takes the item by value because `routeConfirmationKey` passes the very object that the reset
// destroys; a reference would dangle.
void QueueSurfaceController::approveConfirmed(QueueItem item) {
    // `item` may be the confirmation's own copy, which goes now.
    confirmingApproval_.reset();
    // Approves this item by name and not the queue's selection, which may have moved since the
    // question was asked.
    performQueueAction(
        [item = std::move(item)](ApprovalQueue& queue) { return queue.approveConfirmed(item); });
    reloadQueue();
}

// Drops only the question; the queue is not touched, so the request is left undecided.
void QueueSurfaceController::cancelApproval() {
    confirmingApproval_.reset();
    reloadQueue();
}

// Steps the queue's selection until it lands on a request the floor filter shows. With A, B and C
// listed and B filtered out, down from A passes B and stops at C. Were C filtered out as well, the
// third step would stay at C, the loop would end, and the selection would go back to A.
void QueueSurfaceController::moveSelection(bool forward) {
    // The sessions whose requests the floor filter lets through; none when it lets all through.
    std::optional<std::set<SessionID>> onFloor = roster_->sessionsOnFloor(snapshot_ ? &*snapshot_ : nullptr);
    // The lambda captures nothing and takes its values as parameters. A coroutine keeps its
    // parameters in its own frame, whereas captures would live in this temporary lambda, gone once
    // the statement ends. The other coroutines here follow the same rule.
    [](QueueSurfaceController* self, bool forward, std::optional<std::set<SessionID>> onFloor) -> MainTask {
        auto move = offMain(self, [queue = self->setup_.queue, forward, onFloor = std::move(onFloor)] {
            const std::size_t count = queue->items().size();
            // An empty queue is the one case that returns false and so skips the reload.
            if (count == 0) return false;
            const std::optional<QueueItem> start = queue->selectedItem();
            // At most one move per item: the queue stops at either end, so this never loops.
            for (std::size_t moved = 0; moved < count; ++moved) {
                if (forward)
                    queue->selectNext();
                else
                    queue->selectPrevious();
                const std::optional<QueueItem> selected = queue->selectedItem();
                // Without a filter the first step is enough; a missing selection ends the walk
                // too.
                if (!selected || !onFloor || onFloor->contains(selected->request.session())) return true;
            }
            // Nothing shown lies that way: a key must never act on a request the list hides.
            if (start) queue->select(start->id());
            return true;
        });
        if (co_await move) self->reloadFromQueue();
    }(this, forward, std::move(onFloor));
}

void QueueSurfaceController::selectRow(const PendingRequestID& id) {
    [](QueueSurfaceController* self, PendingRequestID id) -> MainTask {
        auto select = offMain(self, [queue = self->setup_.queue, id] { queue->select(id); });
        co_await select;
        // Reloads only once the queue has made the selection, so the surface picks up the new one.
        self->reloadFromQueue();
    }(this, id);
}

// The shared path for operations that decide a request: run it, show its outcome, reload, then
// perhaps close. The revision is read here, before the operation starts, so a change while it runs
// counts as well.
void QueueSurfaceController::performQueueAction(Operation operation) {
    [](QueueSurfaceController* self, Operation operation, std::uint64_t revision) -> MainTask {
        // The job holds the queue itself and does not reach through `self` while it runs off the
        // main thread.
        auto run = offMain(self, [queue = self->setup_.queue, operation = std::move(operation)] {
            return operation(*queue);
        });
        const ResolutionOutcome outcome = co_await run;
        const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
        self->showMessage(sentence.text, sentence.colour);
        self->reloadFromQueue();
        self->dismissIfEmptied(outcome, revision);
    }(this, std::move(operation), interactionRevision_);
}

// Closes the surface after a settled outcome, in two steps. If the queue is empty now, a timer
// starts; when it fires, the surface closes only if the queue is still empty, the surface is open
// and the revision is unchanged. If the revision was 7 at the start and is 8 by then, it stays
// open.
void QueueSurfaceController::dismissIfEmptied(const ResolutionOutcome& outcome, std::uint64_t revision) {
    if (!autoDismissWhenEmptied || !settles(outcome)) return;
    [](QueueSurfaceController* self, std::uint64_t revision) -> MainTask {
        auto emptyNow = offMain(self, [queue = self->setup_.queue] { return queue->isEmpty(); });
        if (!co_await emptyNow) co_return;
        // The timer may fire after the controller is gone, hence the QPointer and the check at its
        // start.
        self->dismissTimer_ = self->setup_.timers->deadline(dismissDelay, [guard = QPointer(self), revision] {
            if (!guard) return;
            [](QueueSurfaceController* self, std::uint64_t revision) -> MainTask {
                // Read from the store: a request that arrived in the meantime keeps the HUD open.
                auto emptyStill =
                    offMain(self, [queue = self->setup_.queue] { return queue->refresh().empty(); });
                const bool empty = co_await emptyStill;
                // These are tested after the wait, since they can change while the store is being
                // read.
                if (empty && self->open_ && self->interactionRevision_ == revision && self->requestClose) {
                    self->requestClose();
                }
            }(guard.data(), revision);
        });
    }(this, revision);
}

// Works out how to open the place a request reports, with the host and repository root of the
// snapshot's agent for that session as fallbacks. Without a reported location there is no action;
// without a snapshot or a matching agent, the location is used as it stands.
std::optional<SessionOpener::Action> QueueSurfaceController::openActionFor(
    const PendingRequest& request) const {
    const std::optional<SessionLocation>& location = request.whereToGo();
    if (!location) return std::nullopt;
    SessionLocation place = *location;
    if (snapshot_) {
        for (const auto& agent : snapshot_->agents) {
            if (agent->id == request.session())
                place = place.withFallbacks(agent->info.host, agent->info.repositoryRoot);
        }
    }
    return setup_.opener->action(place);
}

void QueueSurfaceController::openSelected() {
    if (!renderedOpenAction_) {
        showMessage("no location reported — find the session in its terminal", palette::caution());
        return;
    }
    openSession(*renderedOpenAction_);
}

// The action is copied into the coroutine, because the caller's may be `renderedOpenAction_`,
// which can change before the opening is done.
void QueueSurfaceController::openSession(const SessionOpener::Action& action) {
    [](QueueSurfaceController* self, SessionOpener::Action action) -> MainTask {
        auto open = offMain(self, [opener = self->setup_.opener, action] { return opener->open(action); });
        const SessionOpener::Outcome outcome = co_await open;
        const Colour& colour = outcome.isFailure ? palette::caution() : palette::secondaryLabel();
        self->showMessage(outcome.message, colour);
        // Where there is a pane, it shows the same message, in the same colour, as its status.
        if (self->paneHost_) self->paneHost_->pane().showStatus(outcome.message, colour);
    }(this, action);
}

}  // namespace glim::app
