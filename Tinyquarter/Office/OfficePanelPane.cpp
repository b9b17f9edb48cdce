/*
 * Feeds and places the pane that details the selected session. wirePane() ties the pane's controls
 * to the handlers in `decisions`. After that, refreshPane() gathers the card, approval, drafts and
 * team for the selection, hands them over in one update, then sets the floor and asks for the
 * roster, whose arrival can cause another refresh. Closures that may run later hold a weak copy of
 * alive_ and test it before they touch the controller. The office sits in a window, a bar or its
 * own panel, and sizing and side depend on which. The pane itself is optional.
 */
#include "Tinyquarter/Office/OfficePanelController.hpp"

#include "Tinyquarter/Office/OfficePaneLink.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include <QWidget>

namespace glim::app {

namespace {

constexpr double questionPaneWidth = 460;
constexpr const char* interruptUnavailable = "Interrupt is unavailable while the office is closed.";
constexpr double approvalPaneWidth = 320;

// Around the feet: to each side, then up and down the rows.
constexpr double floorSide = 28.0 / 3.0;
constexpr double floorUp = 74.0 / 3.0;
constexpr double floorDown = 2;

// Reduces an item to its identity so that two moments can be compared. No item gives nullopt,
// which differs from every real id.
std::optional<PendingRequestID> requestOf(const std::optional<QueueItem>& item) {
    return item ? std::optional(item->id()) : std::nullopt;
}

}  // namespace

std::shared_ptr<OfficePane> OfficePanelController::pane() {
    if (!dependencies_.pane) return nullptr;
    // Made on the first call and shared by later ones. Callers get null when there is no pane.
    if (!paneLink_) paneLink_ = std::make_shared<OfficePaneLink>(*this, alive_);
    return paneLink_;
}

void OfficePanelController::setExplanations(std::shared_ptr<Explanations> explanations) {
    // The pane lets go of the old one before it is released.
    if (dependencies_.pane) dependencies_.pane->setExplanations(explanations.get());
    // The pane was given a bare pointer, so this member has to keep the object alive for as long
    // as the pane uses it.
    explanations_ = std::move(explanations);
}

double OfficePanelController::paneWidth() const {
    // Only a question gets the wide pane, 460; another kind of approval, or none at all, gives
    // 320.
    return selectedApproval_ && selectedApproval_->isQuestion() ? questionPaneWidth : approvalPaneWidth;
}

// A host at a right-hand corner has its pane on the left, and a window keeps it on the right. The
// lambda is generic because the bar's position and the stored corner need not share a type; it
// needs only topRight and bottomRight in each.
bool OfficePanelController::paneOnLeft() const {
    const auto onRight = [](auto place) {
        return place == decltype(place)::topRight || place == decltype(place)::bottomRight;
    };
    if (window_ != nullptr) return false;
    if (bar_ != nullptr) return onRight(bar_->position());
    return onRight(preferences_.corner);
}

void OfficePanelController::wirePane() {
    if (!dependencies_.pane) return;
    std::weak_ptr<bool> alive = alive_;
    // Each action works on whatever is selected when the user acts, and on nothing once the
    // office is gone; the two that answer still answer then.
    const auto selected = [this, alive](auto act) {
        // alive is tested first because selectedSession_ is itself a member of the controller. The
        // arguments reach `act` as lvalues, so its parameters have to accept those.
        return [this, alive, act](auto&&... arguments) {
            if (!alive.expired() && selectedSession_) act(*selectedSession_, arguments...);
        };
    };
    PaneActions& actions = dependencies_.pane->actions;
    actions.close = [this, alive] {
        if (!alive.expired()) selectSession(std::nullopt);
    };
    actions.selectSession = [this, alive](const SessionID& session) {
        if (!alive.expired()) selectSession(session);
    };
    actions.decide = selected([this](const SessionID& session, const ApprovalDecision& decision) {
        if (decisions.onDecide) decisions.onDecide(session, decision);
    });
    // Has no alive test of its own. Choose, free text and submit each reach it through `selected`,
    // which tests first; a new caller must do the same.
    const auto answer = [this](const SessionID& session, const DecisionRouter::AnswerOperation& operation) {
        if (decisions.onAnswer) decisions.onAnswer(session, operation);
    };
    actions.choose = selected([answer](const SessionID& session, const std::string& question, int option) {
        answer(session, DecisionRouter::Choose{question, option});
    });
    actions.freeText =
        selected([answer](const SessionID& session, const std::string& question, const std::string& text) {
            answer(session, DecisionRouter::Type{question, text});
        });
    actions.submit =
        selected([answer](const SessionID& session) { answer(session, DecisionRouter::Submit{}); });
    // Works on the item the pane passes in, not on the current selection. `done` is moved into the
    // handler, which then has the duty to call it; without a handler the unavailable outcome is
    // given at once.
    actions.alwaysAllow = [this, alive](const QueueItem& item, ApprovalRuleMatch match,
                                        PaneActions::OutcomeHandler done) {
        if (alive.expired() || !decisions.onAlwaysAllow)
            return done(DecisionRouter::unavailable(item.request));
        decisions.onAlwaysAllow(item.request, match, std::move(done));
    };
    actions.denyWithReason = [this, alive](const QueueItem& item, const std::string& reason,
                                           PaneActions::OutcomeHandler done) {
        if (alive.expired() || !decisions.onDenyWithReason)
            return done(DecisionRouter::unavailable(item.request));
        decisions.onDenyWithReason(item.request, reason, std::move(done));
    };
    // The interrupt closures answer once, also when the office is gone, so the pane never waits.
    actions.prepareInterrupt = [this, alive](const SessionID& session,
                                             std::function<void(PaneActions::InterruptTargetAnswer)> done) {
        // The order of the test matters: `decisions` belongs to the controller and must not be
        // read once alive has expired.
        if (alive.expired() || !decisions.onPrepareInterrupt) return done(std::string(interruptUnavailable));
        decisions.onPrepareInterrupt(session, std::move(done));
    };
    actions.interrupt = [this, alive](const SessionInterruptTarget& target,
                                      std::function<void(std::optional<std::string>)> done) {
        if (alive.expired() || !decisions.onInterrupt) return done(std::string(interruptUnavailable));
        decisions.onInterrupt(target, std::move(done));
    };
    actions.setPassthrough = [this, alive](const SessionID& session, bool on) {
        if (!alive.expired() && decisions.onSetPassthrough) decisions.onSetPassthrough(session, on);
    };
    actions.dismissCircles = [this, alive](const SessionID& session) {
        if (!alive.expired() && decisions.onDismissCircles) decisions.onDismissCircles(session);
    };
    actions.openRequest = selected([this](const SessionID& session, const SessionOpener::Action& action) {
        if (decisions.onOpen) decisions.onOpen(session, action);
    });
    // Parenting puts the widget inside the office's content. The explicit hide keeps Qt from
    // showing it along with its parent before layoutPane() has given it a place.
    dependencies_.pane->widget().setParent(content_);
    dependencies_.pane->widget().hide();
}

// Builds the card's actions afresh for each refresh. An action that does not apply is left unset,
// and each closure copies the values it needs because it outlives this call and the card.
PaneCardActions OfficePanelController::cardActions(const SessionID& session, const OfficeCard& card) {
    std::weak_ptr<bool> alive = alive_;
    const auto live = [alive](auto act) {
        return [alive, act](auto&&... arguments) {
            if (!alive.expired()) act(arguments...);
        };
    };
    PaneCardActions actions;
    if (card.resumeCommand)
        actions.copyResume = live([this, command = *card.resumeCommand] { copyText(command); });
    actions.copyID = live([this, native = session.native] { copyText(native); });
    // The handler is tested here to decide whether to offer the action, and again when it runs, in
    // case it was cleared in between.
    if (!card.recorded && decisions.onOpen)
        actions.open = live([this, session](const SessionOpener::Action& action) {
            if (decisions.onOpen) decisions.onOpen(session, action);
        });
    if (!card.recorded && decisions.onDismiss)
        actions.dismiss = live([this, session] {
            if (decisions.onDismiss) decisions.onDismiss(session);
        });
    // Unlike open and dismiss, this does not look at card.recorded, so a recorded card still gets
    // it. The subagent is named when the action runs.
    if (decisions.onDismiss)
        actions.dismissSubagent = live([this](const SessionID& subagent) {
            if (decisions.onDismiss) decisions.onDismiss(subagent);
        });
    // The request id is fixed now, so the action passes through the request that was on show, even
    // if another is selected by the time it runs.
    if (selectedApproval_ && selectedApproval_->canPassThroughHere && decisions.onPassThrough)
        actions.passThrough = live([this, session, request = selectedApproval_->id()] {
            if (decisions.onPassThrough) decisions.onPassThrough(session, request);
        });
    return actions;
}

void OfficePanelController::refreshPane() {
    OfficeSessionPane* pane = dependencies_.pane.get();
    PaneContent content{.density = PaneDensity::forHost(window_ != nullptr, preferences_.viewSize)};
    if (!selectedSession_) {
        // Empty content and no actions clear what the last selection left in the pane.
        if (pane) pane->update(content, {});
        return;
    }
    // A copy, since selectSession() below changes selectedSession_.
    const SessionID session = *selectedSession_;
    std::optional<OfficeCard> card = sessionCard(session);
    if (!card) {
        // The session is gone. Clearing the selection comes back into refreshPane() through the
        // empty branch above, so this call must stop here. It stands before the pane test so that
        // a stale selection is dropped even without a pane.
        selectSession(std::nullopt);
        return;
    }
    if (!pane) return;
    // Has to come before the card is moved into the content, as it reads the card.
    PaneCardActions actions = cardActions(session, *card);
    content.card = std::move(card);
    content.item = selectedApproval_;
    content.answered = selectedAnswered_;
    content.selections = selectedSelections_;
    content.freeText = selectedFreeText_;
    if (const std::shared_ptr<const TeamMember> team = teamRosters->roster(session, *latestSnapshot_))
        content.team = *team;
    pane->update(content, std::move(actions));
    paneFloor();
    // Comes after the update, so a roster already known is shown without waiting for the load.
    loadTeam(session);
}

void OfficePanelController::loadTeam(const SessionID& session) {
    std::weak_ptr<bool> alive = alive_;
    teamRosters->load(session, *latestSnapshot_, dependencies_.clock->now(), [this, alive](bool changed) {
        // This refresh calls loadTeam() again. The round ends only when a load reports no change,
        // so `changed` must stay false for a roster that is the same.
        if (changed && !alive.expired()) refreshPane();
    });
}

void OfficePanelController::paneFloor() {
    if (!dependencies_.pane) return;
    std::optional<scene::FloorPatch> floor;
    if (scene_ && selectedSession_) {
        floor = scene_->floorPatch(*selectedSession_, floorSide, floorSide, floorUp, floorDown);
        // A session without a patch of its own borrows its parent's. If neither has one, the empty
        // value is still passed on, so no earlier floor stays behind.
        if (!floor)
            if (const std::optional<OfficeCard> card = sessionCard(*selectedSession_); card && card->parent)
                floor = scene_->floorPatch(*card->parent, floorSide, floorSide, floorUp, floorDown);
    }
    dependencies_.pane->setFloor(floor);
}

// Takes over the approval only if it belongs to the selected session. For another session's item
// the approval, answers, selections and free text are all emptied together, so drafts never stand
// beside the wrong request.
void OfficePanelController::showApproval(const std::optional<QueueItem>& item,
                                         const std::set<std::string>& answered,
                                         const ApprovalQueue::Selections& selections,
                                         const ApprovalQueue::FreeText& freeText) {
    // Measured before selectedApproval_ changes, because paneWidth() depends on it: an approval
    // followed by a question goes from 320 to 460.
    const sg::Size before = contentSize();
    const std::optional<PendingRequestID> focused = requestOf(selectedApproval_);
    selectedApproval_ =
        item && selectedSession_ && item->request.session() == *selectedSession_ ? item : std::nullopt;
    // A notice about the previous request must not stand over a new one. The same request arriving
    // again keeps it, and so does an approval that goes away.
    if (selectedApproval_ && selectedApproval_->id() != focused) showNotice(std::nullopt, false);
    selectedAnswered_ = selectedApproval_ ? answered : std::set<std::string>{};
    selectedSelections_ = selectedApproval_ ? selections : ApprovalQueue::Selections{};
    selectedFreeText_ = selectedApproval_ ? freeText : ApprovalQueue::FreeText{};
    refreshPane();
    if (contentSize() != before) resizeForPane();
}

// Acts only if the item is still the one on show. Both id and session have to match, so an equal
// id in another session does not open the field.
void OfficePanelController::revealDenyReason(const QueueItem& item) {
    if (dependencies_.pane && selectedApproval_ && selectedApproval_->id() == item.id() &&
        selectedApproval_->request.session() == item.request.session())
        dependencies_.pane->beginDenyWithReason();
}

void OfficePanelController::revealAlwaysAllow(const QueueItem& item) {
    if (dependencies_.pane && selectedApproval_ && selectedApproval_->request == item.request)
        dependencies_.pane->beginAlwaysAllow();
}

void OfficePanelController::showNotice(const std::optional<std::string>& text, bool failure) {
    if (dependencies_.pane)
        dependencies_.pane->showStatus(text, failure ? NoticeTone::negative : NoticeTone::secondary);
}

void OfficePanelController::copyText(const std::string& text) {
    dependencies_.pasteboard->setString(text);
    showNotice("copied", false);
}

void OfficePanelController::resizeForPane() {
    const bool selected = hasSelection();
    if (window_ != nullptr) {
        // A width of 0 closes the pane's space in the window. The key handling below concerns only
        // the floating hosts.
        window_->setPaneWidth(showsPane() ? paneWidth() : 0);
        return;
    }
    if (bar_ != nullptr) {
        // The host takes its new size before layoutContent() runs, so the content is laid out for
        // the size it will have.
        bar_->setOfficeSize(contentSize());
        if (bar_->panel() != nullptr) bar_->panel()->setAcceptsKey(selected);
    } else if (panel_) {
        placePanel();
        panel_->setAcceptsKey(selected);
    }
    layoutContent();
    if (selected) {
        desktop::FloatingPanel* host = bar_ != nullptr ? bar_->panel() : panel_.data();
        // Follows setAcceptsKey(), since a panel that refuses keys is not asked to become key.
        // With nothing selected the panel gives up accepting them.
        if (host != nullptr && host->acceptsKey()) host->makeKey();
    }
    if (isVisible()) requestRender();
}

void OfficePanelController::layoutPane(int x, int height) {
    if (!dependencies_.pane) return;
    QWidget& widget = dependencies_.pane->widget();
    if (!showsPane()) {
        widget.hide();
        return;
    }
    widget.setGeometry(x, 0, static_cast<int>(paneWidth()), height);
    widget.show();
    // Brings the pane above its sibling widgets, which could otherwise cover it.
    widget.raise();
}

}  // namespace glim::app
