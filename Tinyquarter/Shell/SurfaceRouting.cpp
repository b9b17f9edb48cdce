/*
 * Fills the callbacks of the office and the queue surfaces, and carries each one out on the GUI
 * thread or a worker. The callbacks hold a guarded pointer to the routing and ask the shell for
 * its queue or runtime only when they run, so an action follows a pause or restart. Writes nobody
 * waits for go through runOnWorker, while work with an answer goes through offMain and is awaited
 * in a coroutine. After an await, the queue, office or HUD about to be used is looked up again, as
 * it may have changed meanwhile.
 */
#include "Tinyquarter/Shell/SurfaceRouting.hpp"

#include <algorithm>

#include <QPointer>

namespace glim::app {
namespace {

constexpr const char* interruptWhilePaused = "Interrupt is unavailable while monitoring is paused.";

}  // namespace

SurfaceRouting::SurfaceRouting(const LiveSurfaces& surfaces, Shell shell, QObject* parent)
    : QObject(parent), surfaces_(surfaces), shell_(std::move(shell)) {
    // router_ stays null without a wording, which is why focusOffice and wireOffice test it before
    // use.
    if (shell_.outcomeWording) router_ = std::make_unique<DecisionRouter>(shell_.outcomeWording, this);
}

void SurfaceRouting::focusOffice(const std::optional<SessionID>& session,
                                 std::optional<PendingRequest> denyReasonFor,
                                 std::optional<PendingRequest> alwaysAllowFor) {
    if (!surfaces_.office || !router_) return;
    const std::shared_ptr<OfficePane> pane = surfaces_.office->pane();
    if (!pane) return;
    // Emptying the pane comes before the queue is asked for, so a cleared selection also clears
    // the pane while there is no queue.
    if (!session) {
        pane->showApproval(std::nullopt, {}, {}, {});
        return;
    }
    if (std::shared_ptr<ApprovalQueue> queue = shell_.queue())
        router_->focus(std::move(queue), pane, *session, std::move(denyReasonFor), std::move(alwaysAllowFor));
}

void SurfaceRouting::wireOffice() {
    if (!surfaces_.office) return;
    // The surfaces hold these callbacks and outlive the routing; the QPointer turns null when the
    // routing is destroyed, and a late call then does nothing.
    const QPointer<SurfaceRouting> guard(this);
    surfaces_.office->onOwnerClick = [guard](QPointF point, QPoint screenPoint) {
        if (guard) guard->shell_.showOwnerStatusChoice(point, screenPoint);
    };
    surfaces_.office->onLayoutChanged = [guard] {
        if (guard && guard->surfaces_.settings) guard->surfaces_.settings->refreshGeneral();
    };
    surfaces_.office->teamRosters = shell_.teamRosters;
    // The owner click, the layout change and the rosters are already wired at this point and work
    // without a router; the decision callbacks below stay unset.
    if (!router_) return;
    OfficeDecisions& decisions = surfaces_.office->decisions;
    // A plain selection passes no request to compose for, so neither the deny-reason editor nor
    // the rule choice opens.
    decisions.onSelectionChanged = [guard](const std::optional<SessionID>& session) {
        if (guard) guard->focusOffice(session, std::nullopt, std::nullopt);
    };
    // Each decision works on the queue and the office in force when the user made it.
    const auto withQueue = [guard](auto act) {
        // Gathers what a decision needs and drops the decision if the office, the queue or the
        // pane is gone. The local shared pointers keep the queue and the pane alive for the length
        // of the call.
        if (!guard || !guard->surfaces_.office) return;
        const std::shared_ptr<ApprovalQueue> queue = guard->shell_.queue();
        if (!queue) return;
        if (const std::shared_ptr<OfficePane> pane = guard->surfaces_.office->pane())
            act(*guard->router_, queue, pane);
    };
    // withQueue is copied into the callback, since it is a local of wireOffice. The inner lambda
    // may capture by reference because withQueue runs it before returning.
    decisions.onDecide = [withQueue](const SessionID& session, const ApprovalDecision& decision) {
        withQueue([&](DecisionRouter& router, const auto& queue, const auto& pane) {
            router.decide(queue, pane, session, decision);
        });
    };
    decisions.onAnswer = [withQueue](const SessionID& session,
                                     const DecisionRouter::AnswerOperation& operation) {
        withQueue([&](DecisionRouter& router, const auto& queue, const auto& pane) {
            router.answer(queue, pane, session, operation);
        });
    };
    decisions.onPassThrough = [withQueue](const SessionID& session, const PendingRequestID& request) {
        withQueue([&](DecisionRouter& router, const auto& queue, const auto& pane) {
            router.passThrough(queue, pane, session, request);
        });
    };
    // Without a queue (paused, with the windowed office kept) these still answer, with the reason.
    decisions.onAlwaysAllow = [guard](const PendingRequest& request, ApprovalRuleMatch match,
                                      DecisionRouter::OutcomeHandler done) {
        if (!guard || !guard->surfaces_.office) return;
        // The queue and the pane are passed on unchecked, unlike in withQueue, so the router can
        // be called with a null queue and has to cope with it.
        guard->router_->alwaysAllow(guard->shell_.queue(), guard->surfaces_.office->pane(), request, match,
                                    std::move(done));
    };
    decisions.onDenyWithReason = [guard](const PendingRequest& request, const std::string& reason,
                                         DecisionRouter::OutcomeHandler done) {
        if (!guard || !guard->surfaces_.office) return;
        guard->router_->denyWithReason(guard->shell_.queue(), guard->surfaces_.office->pane(), request,
                                       reason, std::move(done));
    };
    decisions.onPrepareInterrupt = interruptPreparation();
    decisions.onInterrupt = interruption();
    decisions.onOpen = [guard](const SessionID&, const SessionOpener::Action& action) {
        if (guard) guard->openFromOffice(action);
    };
    decisions.onDismiss = [guard](const SessionID& session) {
        if (guard) guard->dismissSession(session);
    };
    decisions.onSetPassthrough = [guard](const SessionID& session, bool on) {
        if (guard) guard->setPassthrough(session, on);
    };
    decisions.onDismissCircles = [guard](const SessionID& session) {
        if (guard) guard->dismissCircles(session);
    };
}

void SurfaceRouting::setPassthrough(const SessionID& session, bool on) {
    // The worker's lambda takes over the shared pointer, so the controller lives until the call is
    // done even if the shell lets go of it.
    if (std::shared_ptr<OwnerStatusController> controller = shell_.ownerStatus())
        runOnWorker(
            [controller = std::move(controller), session, on] { controller->setPassthrough(session, on); });
}

// The action is taken by value: the coroutine's frame outlives the callback's reference once it
// suspends.
MainTask SurfaceRouting::openFromOffice(SessionOpener::Action action) {
    // Opening may wait on a helper process.
    auto opening = offMain(this, [action] { return SessionOpener::shared().open(action); });
    const SessionOpener::Outcome outcome = co_await opening;
    // The office may have closed during the wait, so it and its pane are looked up only now;
    // without them the outcome is not shown.
    if (!surfaces_.office) co_return;
    if (const std::shared_ptr<OfficePane> pane = surfaces_.office->pane())
        pane->showNotice(outcome.message, outcome.isFailure);
}

void SurfaceRouting::dismissCircles(const SessionID& session) {
    const std::shared_ptr<adapters::Runtime> runtime = shell_.runtime();
    if (!runtime) return;
    // The time is read here, when the user acts, and not when the worker gets round to the call.
    runOnWorker([store = runtime->store(), session, now = shell_.clock->now()] {
        store->dismissCircles(session, now);
    });
}

// The target is checked against the latest snapshot first, because an entry can be chosen after
// its session or request has gone; such a choice does nothing. A target without a request ends in
// the office, one with a request in the HUD.
void SurfaceRouting::revealRequest(const RevealTarget& target) {
    const std::optional<Snapshot>& latest = shell_.latestSnapshot();
    if (shell_.paused() || !latest) return;
    if (!target.request) {
        const auto& agents = latest->agents;
        const bool known = std::any_of(agents.begin(), agents.end(),
                                       [&](const auto& agent) { return agent->id == target.session; });
        if (!known) return;
        if (surfaces_.strip) surfaces_.strip->untuck();
        shell_.showOffice(target.session);
        return;
    }
    std::shared_ptr<ApprovalQueue> queue = shell_.queue();
    if (!queue) return;
    // Only a request still pending in the snapshot goes on. If it was answered elsewhere, the
    // popover stays open and the HUD is left alone.
    const auto pending = latest->pendingRequests();
    const bool waiting = std::any_of(pending.begin(), pending.end(), [&](const PendingRequest& request) {
        return request.id() == *target.request;
    });
    if (!waiting) return;
    if (surfaces_.popover) surfaces_.popover->close();
    showRevealed(std::move(queue), target);
}

// Refreshes the queue, selects the request in it and then shows it, with both queue calls off the
// GUI thread. target.request must be set, as it is dereferenced unchecked: revealRequest returns
// earlier without one, and answerInPane fills it in. The parameters are values so that they
// survive the awaits.
MainTask SurfaceRouting::showRevealed(std::shared_ptr<ApprovalQueue> queue, RevealTarget target,
                                      std::optional<PaneComposition> composing) {
    auto refreshing = offMain(this, [queue] { return queue->refresh(); });
    const std::vector<QueueItem> items = co_await refreshing;
    // A pause or restart during the refresh can leave the shell with another queue or none; the
    // items then belong to a queue no longer in force and are dropped.
    if (shell_.queue() != queue) co_return;
    // The request and its session must both match, so a target that pairs a request with another
    // session finds nothing.
    const auto found = std::find_if(items.begin(), items.end(), [&](const QueueItem& item) {
        return item.request.id() == *target.request && item.request.session() == target.session;
    });
    if (found == items.end()) co_return;
    auto selecting = offMain(this, [queue, request = *target.request] { queue->select(request); });
    co_await selecting;
    // The same check again, since the selection was awaited too; the HUD is looked at only here,
    // so one that closed in between ends the reveal.
    if (shell_.queue() != queue || !surfaces_.hud) co_return;
    const bool shown = composing ? surfaces_.hud->showComposing(*target.request, items, *composing)
                                 : surfaces_.hud->showFocused(*target.request, items);
    // get_if gives null for a request that is not an approval, and such a request has no alert to
    // forget. The alert is also kept if the HUD reports that it did not show the request.
    const auto* approval = std::get_if<ApprovalID>(&target.request->value);
    if (shown && approval && surfaces_.notifications) surfaces_.notifications->forgetAlert(*approval);
}

void SurfaceRouting::wireQueueSurface(QueueSurface& surface, bool popover) {
    const QPointer<SurfaceRouting> guard(this);
    QueueCallbacks& callbacks = surface.callbacks;
    callbacks.onSetOwnerStatus = [guard](OwnerStatus status) {
        if (guard) guard->shell_.setOwnerStatus(status);
    };
    // The HUD keeps this reveal; for the popover it is replaced further down by one that looks for
    // a waiting request first.
    callbacks.onReveal = [guard](const SessionID& session) {
        if (guard) guard->shell_.showOffice(session);
    };
    callbacks.onDismissSession = [guard](const SessionID& session) {
        if (guard) guard->dismissSession(session);
    };
    callbacks.onWatch = [guard](const SessionID& session, QWidget* window,
                                std::function<void(const std::string&)> report) {
        if (guard && guard->surfaces_.watch)
            guard->surfaces_.watch->presentWatch(session, window, std::move(report));
    };
    callbacks.onHandoffsRead = [guard](Date closedAt) {
        if (guard) guard->shell_.handoffsRead(closedAt);
    };
    callbacks.onSetPassthrough = [guard](const SessionID& session, bool on) {
        if (guard) guard->setPassthrough(session, on);
    };
    if (popover) {
        callbacks.onSetUpHarness = [guard](const HarnessID& harness, const std::string& text) {
            if (guard) guard->shell_.showIntegrationSetup(harness, text);
        };
        callbacks.onTurnOffHarness = [guard](const HarnessID& harness) {
            if (guard) guard->shell_.turnOffHarness(harness);
        };
        callbacks.onRevealAlwaysAllow = [guard](const QueueItem& item) {
            if (guard) guard->answerInPane(item.request, PaneComposition::alwaysAllow);
        };
        callbacks.onRevealDenyReason = [guard](const QueueItem& item) {
            if (guard) guard->answerInPane(item.request, PaneComposition::denyReason);
        };
        // ⏎ on a request: the pane opens on the session's first waiting one, as the office shows it.
        callbacks.onReveal = [guard](const SessionID& session) {
            if (!guard) return;
            if (const std::optional<Snapshot>& latest = guard->shell_.latestSnapshot(); latest) {
                // With requests waiting in the order A1, B1, B2, a reveal of session B opens B1
                // and returns. A session with none waiting falls through to the office, and
                // without a snapshot nothing happens.
                for (const PendingRequest& request : latest->pendingRequests())
                    if (request.session() == session) return guard->answerInPane(request, std::nullopt);
                guard->shell_.showOffice(session);
            }
        };
    } else {
        callbacks.onDismissCircles = [guard](const SessionID& session) {
            if (guard) guard->dismissCircles(session);
        };
        callbacks.onPrepareInterrupt = interruptPreparation();
        callbacks.onInterrupt = interruption();
    }
}

void SurfaceRouting::answerInPane(const PendingRequest& request, std::optional<PaneComposition> composing) {
    const SessionID session = request.session();
    // An office pane takes precedence over the HUD. The office is shown before it is focused, so a
    // selection change raised while it opens, which focuses without an editor, does not have the
    // last word.
    if (surfaces_.office && surfaces_.office->pane()) {
        shell_.showOffice(session);
        // An empty composing equals neither value, so both flags are false and the request is
        // shown without an editor; at most one of them can be true.
        const bool reason = composing == PaneComposition::denyReason;
        const bool rule = composing == PaneComposition::alwaysAllow;
        focusOffice(session, reason ? std::optional(request) : std::nullopt,
                    rule ? std::optional(request) : std::nullopt);
        return;
    }
    std::shared_ptr<ApprovalQueue> queue = shell_.queue();
    if (queue && surfaces_.hud) showRevealed(std::move(queue), {session, request.id()}, composing);
}

PrepareInterrupt SurfaceRouting::interruptPreparation() {
    return [guard = QPointer<SurfaceRouting>(this)](const SessionID& session,
                                                    std::function<void(InterruptTargetAnswer)> done) {
        if (guard) guard->prepareInterrupt(session, std::move(done));
    };
}

Interrupt SurfaceRouting::interruption() {
    return [guard = QPointer<SurfaceRouting>(this)](const SessionInterruptTarget& target,
                                                    std::function<void(std::optional<std::string>)> done) {
        if (guard) guard->interrupt(target, std::move(done));
    };
}

// Calls done with either the target or a text saying why there is none. While paused, done runs
// before this function returns; otherwise it runs after the await.
MainTask SurfaceRouting::prepareInterrupt(SessionID session,
                                          std::function<void(InterruptTargetAnswer)> done) {
    std::shared_ptr<adapters::Runtime> runtime = shell_.runtime();
    if (!runtime) {
        done(std::string(interruptWhilePaused));
        co_return;
    }
    // The lambda owns a reference to the runtime, so a pause that drops the shell's own does not
    // end it during the call. The stop token lets shutdown end a harness call that is still
    // waiting.
    auto preparing = offMain(
        this, [runtime = std::move(runtime), session, stop = shell_.harnessCalls]() -> InterruptTargetAnswer {
            // Exceptions are turned into text on the worker, so a failure reaches done as an
            // ordinary answer.
            try {
                return runtime->interruptTarget(session, stop);
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        });
    InterruptTargetAnswer answer = co_await preparing;
    done(std::move(answer));
}

// Works as prepareInterrupt does, but done receives no value on success and the reason as text on
// failure.
MainTask SurfaceRouting::interrupt(SessionInterruptTarget target,
                                   std::function<void(std::optional<std::string>)> done) {
    std::shared_ptr<adapters::Runtime> runtime = shell_.runtime();
    if (!runtime) {
        done(std::string(interruptWhilePaused));
        co_return;
    }
    auto interrupting = offMain(
        this,
        [runtime = std::move(runtime), target, stop = shell_.harnessCalls]() -> std::optional<std::string> {
            try {
                runtime->interrupt(target, stop);
                return std::nullopt;
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        });
    std::optional<std::string> failure = co_await interrupting;
    done(std::move(failure));
}

void SurfaceRouting::dismissSession(const SessionID& session) {
    const std::shared_ptr<adapters::Runtime> runtime = shell_.runtime();
    if (!runtime) return;
    runOnWorker(
        [store = runtime->store(), session, now = shell_.clock->now()] { store->dismiss(session, now); });
}

}  // namespace glim::app
