/*
 * Connects a session pane to the approval queue and keeps it in step with the surface. The
 * constructor plugs guarded closures into the pane, and refresh decides whether the pane shows,
 * hands it card and request, and fills in a question's answers in a second pass. What the owner
 * does in the pane goes through runAction, allow or deny, which run the queue work through
 * offMain. Pin and shown request can change during each co_await, so they are tested again
 * afterwards. Compositions and keys that came too early wait in two slots until composeIfShown
 * finds their request.
 */
#include "Tinyquarter/QueuePopover/HudSessionPaneHost.hpp"

#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>
#include <tuple>

#include <QPointer>

namespace glim::app {
namespace {

constexpr const char* noLongerSelectedText = "This request is no longer selected.";
constexpr int paneHeight = 320;

// The outcome handed to a reply handler when the pane no longer shows the request it asked about.
// It is a Failed outcome carrying the request's ID, so the handler gets an answer in the usual
// form.
ResolutionOutcome noLongerSelected(const QueueItem& item) {
    return {ResolutionOutcome::Failed{item.id(), noLongerSelectedText}};
}

// The pointer leads into `items` and is valid only while that vector lives unchanged; null when
// the ID is not there.
const QueueItem* findItem(const std::vector<QueueItem>& items, const PendingRequestID& id) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const QueueItem& each) { return each.id() == id; });
    return found == items.end() ? nullptr : &*found;
}

// The session's waiting request: the rendered `selection` when it is the session's.
std::optional<QueueItem> requestOf(const SessionID& session, const std::vector<QueueItem>& items,
                                   const std::optional<QueueItem>& selection) {
    // The selection was rendered earlier, so it counts only while the queue still lists its ID.
    // Otherwise the session's first request in queue order is taken.
    if (selection && selection->request.session() == session && findItem(items, selection->id()))
        return selection;
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const QueueItem& item) { return item.request.session() == session; });
    if (found == items.end()) return std::nullopt;
    return *found;
}

}  // namespace

// The timers and the clock are dereferenced without a test, so the setup must bring both.
HudSessionPaneHost::HudSessionPaneHost(Setup setup) : setup_(std::move(setup)) {
    pane_ = new SessionPaneView(setup_.iconRenderer, *setup_.timers);
    pane_->setObjectName(QStringLiteral("hudSessionPane"));
    // The rail's window fits its content: a followed log, which hints only a few rows, keeps the
    // detail's height rather than folding to one row when its cursor moves.
    pane_->setMinimumHeight(paneHeight);
    // The HUD's surface draws the background behind the rail.
    pane_->setDrawsBackground(false);
    pane_->hide();
    pane_->opener = setup_.opener;
    pane_->setWatch(setup_.watch);
    // The pane belongs to the rail's tree and can outlive this host. The closures therefore hold a
    // QPointer, which turns null when the host is destroyed, rather than a bare `this`.
    const QPointer<HudSessionPaneHost> guard(this);
    pane_->now = [guard] { return guard ? guard->setup_.clock->now() : Date{}; };
    pane_->logProvider = [guard](const SessionID& session) {
        return guard ? guard->sessionLogOf(session) : std::nullopt;
    };
    // Keys the pane leaves go to the surface's own actions.
    pane_->onHostKey = [guard](const Key& key) {
        if (guard) guard->setup_.hostKey(key);
    };
    // No dismissal is offered yet; refresh replaces these actions with ones that carry the shell's
    // dismissFailed.
    pane_->setCardActions(cardActions());
    pane_->onDismissCircles = [guard] {
        if (!guard) return;
        // The session is read from the card when the owner acts, not when the closure is made, so
        // it is the one on display.
        if (const std::optional<SessionCard>& card = guard->pane_->card())
            guard->setup_.dismissCircles(card->session);
    };
    PaneActions& actions = pane_->OfficeSessionPane::actions;
    actions.close = [guard] {
        if (guard) guard->setup_.close();
    };
    actions.selectSession = [guard](const SessionID& session) {
        if (guard) guard->setup_.pin(session);
    };
    actions.openRequest = [guard](const SessionOpener::Action& action) {
        if (guard) guard->setup_.open(action);
    };
    actions.decide = [guard](const ApprovalDecision& decision) {
        if (guard)
            guard->runAction(
                [decision](ApprovalQueue& queue, const QueueItem& item) {
                    return queue.decide(item, decision, ResolutionRoute::owner);
                },
                true);
    };
    // Choosing an option or typing text only fills in a question, so both pass false and leave the
    // HUD open. Deciding, submitting and passing through pass true, as they can settle the
    // request.
    actions.choose = [guard](const std::string& question, int option) {
        if (guard)
            guard->runAction(
                [question, option](ApprovalQueue& queue, const QueueItem& item) {
                    return queue.chooseOption(item, question, option);
                },
                false);
    };
    actions.freeText = [guard](const std::string& question, const std::string& text) {
        if (guard)
            guard->runAction(
                [question, text](ApprovalQueue& queue, const QueueItem& item) {
                    return queue.setFreeText(item, question, text);
                },
                false);
    };
    actions.submit = [guard] {
        if (guard)
            guard->runAction(
                [](ApprovalQueue& queue, const QueueItem& item) { return queue.submitAnswer(item); }, true);
    };
    // The reply handler is called even when the host is gone, so the pane is not left waiting for
    // an outcome. The same holds for denyWithReason.
    actions.alwaysAllow = [guard](const QueueItem& item, ApprovalRuleMatch match,
                                  PaneActions::OutcomeHandler reply) {
        if (guard)
            guard->allow(item, match, std::move(reply));
        else
            reply(noLongerSelected(item));
    };
    actions.denyWithReason = [guard](const QueueItem& item, const std::string& reason,
                                     PaneActions::OutcomeHandler reply) {
        if (guard)
            guard->deny(item, reason, std::move(reply));
        else
            reply(noLongerSelected(item));
    };
}

PaneCardActions HudSessionPaneHost::cardActions(std::function<void(const SessionID&)> dismissFailed) {
    const QPointer<HudSessionPaneHost> guard(this);
    PaneCardActions card;
    card.copyResume = [guard] {
        if (guard) guard->setup_.copyResume();
    };
    card.copyID = [guard] {
        if (guard) guard->setup_.copyIdentifier();
    };
    card.open = [guard](const SessionOpener::Action& action) {
        if (guard) guard->setup_.open(action);
    };
    card.passThrough = [guard] {
        if (guard)
            guard->runAction(
                [](ApprovalQueue& queue, const QueueItem& item) { return queue.passThrough(item); }, true);
    };
    // Without dismissFailed both dismiss closures stay empty. With it, dismissSubagent takes the
    // session from its caller, while dismiss asks for the detail's session when pressed and does
    // nothing if there is none.
    if (dismissFailed) {
        card.dismissSubagent = dismissFailed;
        card.dismiss = [guard, dismissFailed] {
            if (!guard) return;
            if (const std::optional<SessionID> session = guard->setup_.detailSession())
                dismissFailed(*session);
        };
    }
    return card;
}

std::optional<SessionLog> HudSessionPaneHost::sessionLogOf(const SessionID& session) const {
    const Snapshot* snapshot = setup_.snapshot();
    if (!snapshot) return std::nullopt;
    for (const Agent& agent : snapshot->agents) {
        if (agent.id != session) continue;
        // The activity note comes from the card on display, so it is passed on only when that card
        // is this session's. Another session's log gets none.
        const std::optional<SessionCard>& shown = pane_->card();
        return sessionLog(agent, shown && shown->session == session ? shown->activityNote : std::nullopt);
    }
    return std::nullopt;
}

void HudSessionPaneHost::refresh(const std::optional<SessionCard>& card, const std::vector<QueueItem>& items,
                                 const std::optional<QueueItem>& selection, bool reporting,
                                 const ShellActions& shell) {
    // Stays empty when nothing is pinned, even if requests are waiting.
    std::optional<QueueItem> item;
    if (const std::optional<SessionID> pinned = setup_.pinnedSession())
        item = requestOf(*pinned, items, selection);
    // The order of the cases is their priority: a waiting request shows the pane even over a
    // subagent's report, and a report keeps it away even when the session could be interrupted or
    // goes in circles.
    if (item) {
        shows_ = true;
    } else if (reporting) {
        shows_ = false;
    } else if (card && card->canInterrupt && shell.prepareInterrupt && shell.interrupt) {
        shows_ = true;
    } else {
        // This is still the card of the previous update, so the comparison has to come before
        // update below. A follow view that is open on the same session keeps the pane up after the
        // session stops being interruptible.
        const std::optional<SessionCard>& shown = pane_->card();
        const bool stillFollowed =
            card && shown && shown->session == card->session && pane_->isFollowViewShown();
        shows_ = stillFollowed || (card && card->circles);
    }
    // Set again at each refresh because the shell's closures can differ from the last ones. An
    // empty closure is passed on as empty.
    PaneActions& actions = pane_->OfficeSessionPane::actions;
    actions.prepareInterrupt = shell.prepareInterrupt;
    actions.interrupt = shell.interrupt;
    actions.setPassthrough = shell.setPassthrough;
    actions.dismissCircles = shell.dismissCircles;
    pane_->setCardActions(cardActions(shell.dismissFailed));
    // The pane is drawn at once with no answers, as reading them from the queue takes a trip
    // through offMain. It is updated even when shows_ is false.
    update(card, item, {}, {}, {});
    if (card && item && item->isQuestion()) syncQuestionState(*card, *item);
}

void HudSessionPaneHost::update(const std::optional<SessionCard>& card, const std::optional<QueueItem>& item,
                                const std::set<std::string>& answered,
                                const ApprovalQueue::Selections& selections,
                                const ApprovalQueue::FreeText& freeText) {
    // The team is asked for at each update, so a change of membership reaches the pane with the
    // next one.
    pane_->update(card, item, answered, selections, freeText, SessionPaneView::Density{}, setup_.team());
}

void HudSessionPaneHost::syncQuestionState(SessionCard card, QueueItem item) {
    // The lambda captures nothing and gets its values as parameters: those are copied into the
    // coroutine's frame, whereas captures would die with the lambda object at the end of this
    // statement.
    [](HudSessionPaneHost* self, SessionCard card, QueueItem item) -> MainTask {
        // std::get throws for any other kind of request, so callers must test isQuestion first, as
        // refresh does.
        const InputRequestID question = std::get<InputRequestID>(item.id().value);
        auto read = offMain(self, [queue = self->queue(), question] {
            // Selections, texts and items are fetched in one trip, so the staleness test below
            // uses a list read along with the answers.
            return std::tuple{queue->selections(question), queue->freeText(question), queue->items()};
        });
        const auto [selections, freeText, items] = co_await read;
        // Another session pinned, or the pane moved on, while the queue was read: this is stale.
        if (!findItem(items, item.id()) || self->setup_.pinnedSession() != item.request.session() ||
            self->pane_->request() != item)
            co_return;
        // A question counts as answered with a chosen option or a text that is not empty. With q1
        // having one option, q2 no option but the text "later", and q3 neither, the set is q1 and
        // q2.
        std::set<std::string> answered;
        for (const auto& [id, chosen] : selections)
            if (!chosen.empty()) answered.insert(id);
        for (const auto& [id, text] : freeText)
            if (!text.empty()) answered.insert(id);
        self->update(card, item, answered, selections, freeText);
    }(this, std::move(card), std::move(item));
}

void HudSessionPaneHost::composeWhenShown(const PendingRequestID& request, PaneComposition composition) {
    // There is one slot for a composition and one for a key; a later call replaces what waited in
    // the same slot.
    composeWhenShown_ = std::pair{request, composition};
}

void HudSessionPaneHost::keyWhenShown(const PendingRequestID& request, Key key) {
    keyWhenShown_ = std::pair{request, key};
}

void HudSessionPaneHost::forgetWaiting() {
    composeWhenShown_.reset();
    keyWhenShown_.reset();
}

void HudSessionPaneHost::composeIfShown() {
    // While the pane is not shown, both slots keep what they hold.
    if (!shows_) return;
    const std::optional<QueueItem>& shown = pane_->request();
    if (keyWhenShown_ && shown && shown->id() == keyWhenShown_->first) {
        const Key key = keyWhenShown_->second;
        // Emptied before the key is handled, so a call back into this method from the pane cannot
        // deliver the key twice. The composition below follows the same order.
        keyWhenShown_.reset();
        pane_->handleKey(key);
    }
    if (!composeWhenShown_) return;
    // A composition for another request stays in its slot until that request shows, it is
    // replaced, or forgetWaiting drops it.
    if (!shown || shown->id() != composeWhenShown_->first) return;
    const PaneComposition composition = composeWhenShown_->second;
    composeWhenShown_.reset();
    if (composition == PaneComposition::alwaysAllow)
        pane_->beginAlwaysAllow();
    else
        pane_->beginDenyWithReason();
}

void HudSessionPaneHost::reportSettled(const ResolutionOutcome& outcome) {
    // Other outcomes get no message here; they reach the pane through the reply handler while it
    // still shows the request.
    if (!std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value)) return;
    const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
    setup_.showMessage(sentence.text, sentence.colour);
}

bool HudSessionPaneHost::showsRequest(const PendingRequestID& request, const SessionID& session) const {
    const std::optional<QueueItem>& shown = pane_->request();
    // All three must agree, because the pin can move before the pane is updated. With nothing
    // pinned the empty optional equals no session, so the result is false.
    return setup_.pinnedSession() == session && shown && shown->id() == request &&
           shown->request.session() == session;
}

void HudSessionPaneHost::runAction(PaneOperation operation, bool mayDismiss) {
    const std::optional<QueueItem>& shown = pane_->request();
    // Ignores an action whose request belongs to a session that is no longer pinned, or to none.
    if (!shown || setup_.pinnedSession() != shown->request.session()) return;
    // The item is copied and the revision read now, before the first suspension. dismissIfEmptied
    // can then tell whether the owner did something while the queue worked.
    [](HudSessionPaneHost* self, QueueItem item, PaneOperation operation, bool mayDismiss,
       std::uint64_t revision) -> MainTask {
        // The queue is refreshed first so that the operation gets the item as it stands now, not
        // the copy the pane was drawn with.
        auto refresh = offMain(self, [queue = self->queue()] { return queue->refresh(); });
        const std::vector<QueueItem> items = co_await refresh;
        const QueueItem* current = findItem(items, item.id());
        // Either the request has left the queue or the owner pinned another session meanwhile. The
        // operation is not run in both cases, and the surface reloads to catch up.
        if (!current || self->setup_.pinnedSession() != item.request.session()) {
            if (self->showsRequest(item.id(), item.request.session()))
                self->pane_->showStatus("no longer pending", palette::secondaryLabel());
            self->setup_.reload();
            co_return;
        }
        // The item is copied out of `items` because the operation runs elsewhere and should not
        // depend on a pointer into this frame.
        auto run = offMain(self, [queue = self->queue(), operation = std::move(operation),
                                  current = *current] { return operation(*queue, current); });
        const ResolutionOutcome outcome = co_await run;
        // The status line belongs to the request on display, so an outcome is not written under a
        // different one.
        if (self->showsRequest(item.id(), item.request.session())) {
            const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
            self->pane_->showStatus(sentence.text, sentence.colour);
        }
        self->setup_.reload();
        if (mayDismiss) self->setup_.dismissIfEmptied(outcome, revision);
    }(this, *shown, std::move(operation), mayDismiss, setup_.revision());
}

void HudSessionPaneHost::allow(const QueueItem& item, ApprovalRuleMatch match,
                               PaneActions::OutcomeHandler reply) {
    // The pane names the item itself here, so it is checked against what is shown before a rule is
    // applied. On a mismatch the queue is left alone.
    if (!showsRequest(item.id(), item.request.session())) {
        reply(noLongerSelected(item));
        return;
    }
    [](HudSessionPaneHost* self, QueueItem item, ApprovalRuleMatch match,
       PaneActions::OutcomeHandler reply) -> MainTask {
        auto allow = offMain(self, [queue = self->queue(), request = item.request, match] {
            return queue->allowByRule(request, match);
        });
        const ResolutionOutcome outcome = co_await allow;
        self->reportSettled(outcome);
        self->setup_.reload();
        // Tested after the reload, when the pane may have moved on. The handler then hears that
        // the request is no longer selected, although a resolved outcome was already reported on
        // the message line.
        reply(self->showsRequest(item.id(), item.request.session()) ? outcome : noLongerSelected(item));
    }(this, item, match, std::move(reply));
}

void HudSessionPaneHost::deny(const QueueItem& item, const std::string& reason,
                              PaneActions::OutcomeHandler reply) {
    if (!showsRequest(item.id(), item.request.session())) {
        reply(noLongerSelected(item));
        return;
    }
    // The reason is taken by value, since the caller's string may be gone once the coroutine
    // suspends.
    [](HudSessionPaneHost* self, QueueItem item, std::string reason, PaneActions::OutcomeHandler reply,
       std::uint64_t revision) -> MainTask {
        auto deny = offMain(self, [queue = self->queue(), request = item.request, reason] {
            return queue->denySelected(request, reason);
        });
        const ResolutionOutcome outcome = co_await deny;
        self->reportSettled(outcome);
        self->setup_.reload();
        // A denial can empty the queue, so the surface may close the HUD, judged by the revision
        // from before the queue work.
        self->setup_.dismissIfEmptied(outcome, revision);
        reply(self->showsRequest(item.id(), item.request.session()) ? outcome : noLongerSelected(item));
    }(this, item, reason, std::move(reply), setup_.revision());
}

}  // namespace glim::app
