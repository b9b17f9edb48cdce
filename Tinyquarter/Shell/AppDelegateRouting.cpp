/*
 * Carries what the user does in the office and the queue surfaces to the approval queue, the
 * runtime and the store, and brings a session or request into view on demand. The callbacks hold a
 * guarded pointer to the shell and look up the queue, the office and the runtime when called,
 * because a pause or a new start may replace these while a view lives on. Work that may block
 * leaves the main thread, and a coroutine that goes on to touch a view tests again, after each
 * wait, that what it needs is still there.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <algorithm>

#include <QWidget>

namespace glim::app {
namespace {

constexpr const char* interruptWhilePaused = "Interrupt is unavailable while monitoring is paused.";

}  // namespace

// With no session the pane is emptied of its approval. With one, the router fills it from the
// queue, and a request passed as the second or third argument makes the pane open on composing a
// deny reason or an allow rule for it. Without a queue a given session leaves the pane as it was.
void AppDelegate::focusOffice(const std::optional<SessionID>& session,
                              std::optional<PendingRequest> denyReasonFor,
                              std::optional<PendingRequest> alwaysAllowFor) {
    if (!office_ || !router_) return;
    const std::shared_ptr<OfficePane> pane = office_->pane();
    if (!pane) return;
    if (!session) {
        pane->showApproval(std::nullopt, {}, {}, {});
        return;
    }
    if (approvalQueue_)
        router_->focus(approvalQueue_, pane, *session, std::move(denyReasonFor), std::move(alwaysAllowFor));
}

void AppDelegate::wireOffice() {
    if (!office_) return;
    // The office may call back after the shell is destroyed; a QPointer then reads as null, where
    // a captured this would dangle.
    const QPointer<AppDelegate> guard(this);
    office_->onOwnerClick = [guard](QPointF point, QPoint screenPoint) {
        if (guard) guard->showOwnerStatusChoice(point, screenPoint);
    };
    office_->onLayoutChanged = [guard] {
        if (guard && guard->settingsWindow_) guard->settingsWindow_->refreshGeneral();
    };
    office_->teamRosters = teamRosters_;
    // The decision callbacks below use router_ without testing it, so they are set only when it
    // exists. The owner click, the layout change and the team rosters need no router and are set
    // before this.
    if (!router_) return;
    OfficeDecisions& decisions = office_->decisions;
    decisions.onSelectionChanged = [guard](const std::optional<SessionID>& session) {
        if (guard) guard->focusOffice(session, std::nullopt, std::nullopt);
    };
    // Each decision works on the queue and the office in force when the user made it.
    const auto withQueue = [guard](auto act) {
        if (!guard || !guard->office_ || !guard->approvalQueue_) return;
        // The local shared pointer keeps the pane alive until the action returns, even if the
        // decision makes the office drop it.
        if (const std::shared_ptr<OfficePane> pane = guard->office_->pane())
            act(*guard->router_, guard->approvalQueue_, pane);
    };
    decisions.onDecide = [withQueue](const SessionID& session, const ApprovalDecision& decision) {
        // Capturing by reference is sound here because withQueue runs the action before it
        // returns. The outer callback outlives this function and so holds withQueue by value.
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
        if (!guard || !guard->office_) return;
        // The queue and the pane are handed over as they are, null included, unlike in withQueue,
        // which drops the call.
        guard->router_->alwaysAllow(guard->approvalQueue_, guard->office_->pane(), request, match,
                                    std::move(done));
    };
    decisions.onDenyWithReason = [guard](const PendingRequest& request, const std::string& reason,
                                         DecisionRouter::OutcomeHandler done) {
        if (!guard || !guard->office_) return;
        guard->router_->denyWithReason(guard->approvalQueue_, guard->office_->pane(), request, reason,
                                       std::move(done));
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
        if (!guard || !guard->ownerStatusController_) return;
        // The worker gets its own copy of the controller pointer, so it works on the controller in
        // force at the click and never reads the shell from another thread.
        runOnWorker([controller = guard->ownerStatusController_, session, on] {
            controller->setPassthrough(session, on);
        });
    };
    decisions.onDismissCircles = [guard](const SessionID& session) {
        if (guard) guard->dismissCircles(session);
    };
}

// The action is taken by value because a coroutine keeps its parameters across a wait but not what
// a reference parameter points to.
MainTask AppDelegate::openFromOffice(SessionOpener::Action action) {
    // Opening may wait on a helper process.
    auto opening = offMain(this, [action] { return SessionOpener::shared().open(action); });
    const SessionOpener::Outcome outcome = co_await opening;
    // The office may have gone during the wait. The opening has been tried by then; just its
    // notice is dropped.
    if (!office_) co_return;
    if (const std::shared_ptr<OfficePane> pane = office_->pane())
        pane->showNotice(outcome.message, outcome.isFailure);
}

void AppDelegate::dismissCircles(const SessionID& session) {
    if (!runtime_) return;
    // The time is read here and not on the worker, so the store gets the moment of the request
    // however late the worker runs.
    runOnWorker([store = runtime_->store(), session, now = environment_.clock->now()] {
        store->dismissCircles(session, now);
    });
}

// Tells whether the user can be taken to see the office now. A window must also be the active one,
// so a visible window behind another application does not count; the strip has no such condition
// but must not be tucked away.
bool AppDelegate::officeInView() const {
    if (hostsWindowed()) {
        if (!modeWindow_ || !modeWindow_->isVisible() || modeWindow_->isMinimised()) return false;
        const QWidget* window = modeWindow_->widget();
        return window && window->isActiveWindow();
    }
    return strip_ && office_ && strip_->isVisible() && !strip_->isTucked() && office_->isVisible();
}

// Targets may be stale, such as an alert opened after its request was answered, so each is looked
// up in the latest snapshot first and dropped when it is no longer there. A target without a
// request goes to the office; one with a request goes to the HUD by way of showRevealed.
void AppDelegate::revealRequest(const RevealTarget& target) {
    if (paused_ || !latestSnapshot_) return;
    if (!target.request) {
        const auto& agents = latestSnapshot_->agents;
        const bool known = std::any_of(agents.begin(), agents.end(),
                                       [&](const auto& agent) { return agent->id == target.session; });
        if (!known) return;
        if (strip_) strip_->untuck();
        showOffice(target.session);
        return;
    }
    if (!approvalQueue_) return;
    const auto pending = latestSnapshot_->pendingRequests();
    const bool waiting = std::any_of(pending.begin(), pending.end(), [&](const PendingRequest& request) {
        return request.id() == *target.request;
    });
    if (!waiting) return;
    // Closed only once the request is known to be waiting, so a stale target leaves the popover
    // open.
    if (popover_) popover_->close();
    showRevealed(approvalQueue_, target);
}

// The target must hold a request, as it is dereferenced without a test; both callers see to that.
// The queue is passed in so that it can be compared with the shell's after each wait. Callers do
// not wait for the result.
MainTask AppDelegate::showRevealed(std::shared_ptr<ApprovalQueue> queue, RevealTarget target,
                                   std::optional<PaneComposition> composing) {
    // The snapshot that led here may differ from the queue, so the queue is refreshed and the
    // request looked up again in what it returns.
    auto refreshing = offMain(this, [queue] { return queue->refresh(); });
    const std::vector<QueueItem> items = co_await refreshing;
    // A pause or a new start has changed the queue, and these items belong to the old one.
    if (approvalQueue_ != queue) co_return;
    const auto found = std::find_if(items.begin(), items.end(), [&](const QueueItem& item) {
        return item.request.id() == *target.request && item.request.session() == target.session;
    });
    if (found == items.end()) co_return;
    // The selection is finished before the HUD shows, so the queue and the HUD agree on the
    // request in focus.
    auto selecting = offMain(this, [queue, request = *target.request] { queue->select(request); });
    co_await selecting;
    if (approvalQueue_ != queue || !hud_) co_return;
    const bool shown = composing ? hud_->showComposing(*target.request, items, *composing)
                                 : hud_->showFocused(*target.request, items);
    // Other kinds of request identifier have no ApprovalID and leave the notifications alone. The
    // alert is forgotten only if the HUD reports that it showed the request; otherwise the alert
    // is still the user's way to it.
    const auto* approval = std::get_if<ApprovalID>(&target.request->value);
    if (shown && approval && notifications_) notifications_->forgetAlert(*approval);
}

// Both kinds of surface get the common callbacks first. The popover then gets the harness set-up
// and hands composing over to a pane, while the other kind gets dismissing circles and
// interrupting. The popover also replaces onReveal, so its branch must stay after the common part.
void AppDelegate::wireQueueSurface(QueueSurface& surface, bool popover) {
    const QPointer<AppDelegate> guard(this);
    QueueCallbacks& callbacks = surface.callbacks;
    callbacks.onSetOwnerStatus = [guard](OwnerStatus status) {
        if (guard) guard->setOwnerStatus(status);
    };
    callbacks.onReveal = [guard](const SessionID& session) {
        if (guard) guard->showOffice(session);
    };
    callbacks.onDismissSession = [guard](const SessionID& session) {
        if (guard) guard->dismissSession(session);
    };
    callbacks.onWatch = [guard](const SessionID& session, QWidget* window,
                                std::function<void(const std::string&)> report) {
        if (guard && guard->watch_) guard->watch_->presentWatch(session, window, std::move(report));
    };
    callbacks.onHandoffsRead = [guard](Date closedAt) {
        if (guard) guard->handoffsRead(closedAt);
    };
    callbacks.onSetPassthrough = [guard](const SessionID& session, bool on) {
        if (!guard || !guard->ownerStatusController_) return;
        runOnWorker([controller = guard->ownerStatusController_, session, on] {
            controller->setPassthrough(session, on);
        });
    };
    if (popover) {
        callbacks.onSetUpHarness = [guard](const HarnessID& harness, const std::string& text) {
            if (guard) guard->showIntegrationSetup(harness, text);
        };
        callbacks.onTurnOffHarness = [guard](const HarnessID& harness) {
            if (guard) guard->turnOffHarness(harness.rawValue);
        };
        callbacks.onRevealAlwaysAllow = [guard](const QueueItem& item) {
            if (guard) guard->answerInPane(item.request, PaneComposition::alwaysAllow);
        };
        callbacks.onRevealDenyReason = [guard](const QueueItem& item) {
            if (guard) guard->answerInPane(item.request, PaneComposition::denyReason);
        };
        // ⏎ on a request: the pane opens on the session's first waiting one, as the office shows it.
        callbacks.onReveal = [guard](const SessionID& session) {
            if (!guard || !guard->latestSnapshot_) return;
            // The first match in snapshot order wins: with requests 1 for session A, 2 for B and 3
            // for B, revealing B opens 2. A session with nothing waiting just opens in the office.
            for (const PendingRequest& request : guard->latestSnapshot_->pendingRequests())
                if (request.session() == session) return guard->answerInPane(request, std::nullopt);
            guard->showOffice(session);
        };
    } else {
        callbacks.onDismissCircles = [guard](const SessionID& session) {
            if (guard) guard->dismissCircles(session);
        };
        callbacks.onPrepareInterrupt = interruptPreparation();
        callbacks.onInterrupt = interruption();
    }
}

// Prefers the office pane and falls back on the HUD, which needs a queue. With neither, nothing
// happens.
void AppDelegate::answerInPane(const PendingRequest& request, std::optional<PaneComposition> composing) {
    const SessionID session = request.session();
    if (office_ && office_->pane()) {
        showOffice(session);
        const bool reason = composing == PaneComposition::denyReason;
        const bool rule = composing == PaneComposition::alwaysAllow;
        // showOffice takes only the session, so this second call says what to compose. For
        // denyReason the request goes in the second argument and the third is empty; for
        // alwaysAllow it is the reverse; with no composition both are empty.
        focusOffice(session, reason ? std::optional(request) : std::nullopt,
                    rule ? std::optional(request) : std::nullopt);
        return;
    }
    if (approvalQueue_ && hud_) showRevealed(approvalQueue_, {session, request.id()}, composing);
}

// Shared by the office and the queue surfaces so that both prepare an interrupt in the same way.
// Once the shell is gone the callback does nothing.
PrepareInterrupt AppDelegate::interruptPreparation() {
    return [guard = QPointer<AppDelegate>(this)](const SessionID& session,
                                                 std::function<void(InterruptTargetAnswer)> done) {
        if (guard) guard->prepareInterrupt(session, std::move(done));
    };
}

Interrupt AppDelegate::interruption() {
    return [guard = QPointer<AppDelegate>(this)](const SessionInterruptTarget& target,
                                                 std::function<void(std::optional<std::string>)> done) {
        if (guard) guard->interrupt(target, std::move(done));
    };
}

// The answer is either a target or a text saying why there is none. Without a runtime the text
// comes at once, before any wait.
MainTask AppDelegate::prepareInterrupt(SessionID session, std::function<void(InterruptTargetAnswer)> done) {
    if (!runtime_) {
        done(std::string(interruptWhilePaused));
        co_return;
    }
    // The copied pointer keeps this runtime alive for the whole call, even if the shell lets go of
    // it meanwhile. The stop token is also taken now, so it belongs to the harnessCalls_ of this
    // moment.
    auto preparing = offMain(
        this, [runtime = runtime_, session, stop = harnessCalls_.get_token()]() -> InterruptTargetAnswer {
            try {
                return runtime->interruptTarget(session, stop);
            } catch (const std::exception& error) {
                // A failure becomes text here so that the caller's done still runs; thrown on
                // through the wait, it would skip that call.
                return std::string(error.what());
            }
        });
    InterruptTargetAnswer answer = co_await preparing;
    done(std::move(answer));
}

// An empty optional passed to done means success and a text means failure. The target is used as
// given and not looked up again from a session.
MainTask AppDelegate::interrupt(SessionInterruptTarget target,
                                std::function<void(std::optional<std::string>)> done) {
    if (!runtime_) {
        done(std::string(interruptWhilePaused));
        co_return;
    }
    auto interrupting = offMain(
        this, [runtime = runtime_, target, stop = harnessCalls_.get_token()]() -> std::optional<std::string> {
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

void AppDelegate::dismissSession(const SessionID& session) {
    if (!runtime_) return;
    // As with circles, the store and the time are captured here, so the worker needs nothing from
    // the shell.
    runOnWorker([store = runtime_->store(), session, now = environment_.clock->now()] {
        store->dismiss(session, now);
    });
}

}  // namespace glim::app
