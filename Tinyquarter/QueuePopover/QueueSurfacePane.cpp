/*
 * Ties the controller to the session pane that the HUD shows in its rail. It builds the pane's
 * host with callbacks into the controller, hands it fresh data when the queue renders, and moves
 * the keyboard between the surface and the rail's window. An answer to compose is noted with the
 * host first and the request's session opened after; renderQueue later calls composeIfShown.
 * composeInPane and keyToPane use the host unchecked, so it must exist before they are called.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include <algorithm>

namespace glim::app {

void QueueSurfaceController::makeHudSessionPane() {
    // The host lives within the controller: what it only reads may hold `this`.
    const QPointer<QueueSurfaceController> guard(this);
    paneHost_ = std::make_unique<HudSessionPaneHost>(HudSessionPaneHost::Setup{
        .queue = setup_.queue,
        .iconRenderer = setup_.iconRenderer.get(),
        .timers = setup_.timers,
        .opener = setup_.opener,
        .watch = setup_.paneWatch.get(),
        .clock = setup_.clock,
        .snapshot = [this] { return snapshot_ ? &*snapshot_ : nullptr; },
        .pinnedSession = [this] { return rail_->pinnedSession(); },
        .detailSession = [this] { return detailSession(); },
        .team = [this]() -> std::optional<TeamMember> {
            // The member is returned as a copy because teamRoster may build a tree just for this
            // call, and that tree goes when the shared pointer does.
            const std::optional<SessionID> session = detailSession();
            if (const std::shared_ptr<const TeamMember> roster = session ? teamRoster() : nullptr) {
                if (const TeamMember* member = roster->find(*session)) return *member;
            }
            return std::nullopt;
        },
        .hostKey = whileAlive(&QueueSurfaceController::handleKey),
        .close = whileAlive(&QueueSurfaceController::returnToOverview),
        .pin =
            [guard](const SessionID& session) {
                if (guard) guard->inspectSession(session, true);
            },
        .open = whileAlive(&QueueSurfaceController::openSession),
        .copyResume = whileAlive(&QueueSurfaceController::copyResumeCommand),
        .copyIdentifier = whileAlive(&QueueSurfaceController::copySessionIdentifier),
        .dismissCircles =
            [guard](const SessionID& session) {
                if (guard && guard->onDismissCircles) guard->onDismissCircles(session);
            },
        .showMessage = whileAlive(&QueueSurfaceController::showMessage),
        .reload = whileAlive(&QueueSurfaceController::reloadFromQueue),
        .dismissIfEmptied = whileAlive(&QueueSurfaceController::dismissIfEmptied),
        .revision = [this] { return interactionRevision_; },
    });
}

SessionPaneView* QueueSurfaceController::hudSessionPane() const {
    return paneHost_ ? &paneHost_->pane() : nullptr;
}

// Callers that may run before the rail exists must test rail_ first, as isComposingReasonInRail
// does.
bool QueueSurfaceController::isRailShowingSessionPane() const {
    return paneHost_ && rail_->content() == RailContent::session && paneHost_->shows();
}

void QueueSurfaceController::refreshHUDSessionPane(const std::vector<QueueItem>& items, Date now) {
    if (!paneHost_) return;
    HudSessionPaneHost::ShellActions shell{
        .prepareInterrupt = onPrepareInterrupt,
        .interrupt = onInterrupt,
        .setPassthrough = onSetPassthrough,
        .dismissCircles = onDismissCircles,
        .dismissFailed = {},
    };
    // Stays empty without a shell handler, as a bound method would look set even with nothing
    // behind it.
    if (onDismissSession) shell.dismissFailed = whileAlive(&QueueSurfaceController::dismissErroredSession);
    paneHost_->refresh(inspectedCard(now), items, renderedSelection_, rail_->reportedSubagent().has_value(),
                       shell);
}

// Returns false and changes nothing when there is no pane, no snapshot, or the request is no
// longer pending.
bool QueueSurfaceController::beginComposing(const PendingRequestID& request, PaneComposition composition) {
    if (!paneHost_ || !snapshot_) return false;
    const std::vector<PendingRequest> pending = snapshot_->pendingRequests();
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [&](const PendingRequest& each) { return each.id() == request; });
    if (found == pending.end()) return false;
    // Noted before the session is opened, so that any render the opening sets off already finds
    // it.
    paneHost_->composeWhenShown(request, composition);
    inspectSession(found->session(), true);
    return true;
}

void QueueSurfaceController::composeInPane(const QueueItem& item, PaneComposition composition) {
    paneHost_->composeWhenShown(item.id(), composition);
    // The pane shows the selected request of its session: select this one, then pin its session.
    selectRow(item.id());
    inspectSession(item.request.session(), true);
}

// The key is tied to the item's id, not to whatever the pane shows now, and is handed over before
// the session is opened.
void QueueSurfaceController::keyToPane(const QueueItem& item, Key key) {
    paneHost_->keyWhenShown(item.id(), key);
    inspectSession(item.request.session(), true);
}

bool QueueSurfaceController::isComposingReasonInRail() const {
    return paneHost_ && rail_ && isRailShowingSessionPane() && paneHost_->pane().denyReason().isComposing();
}

void QueueSurfaceController::updateRailKey() {
    if (!paneHost_ || !rail_) return;
    QueueDetailPanel& panel = rail_->panel();
    const bool typing = isComposingReasonInRail();
    // Comes before the early return, so the surface gives up typing on every call while a reason
    // is composed, not just on the first.
    if (typing) root_->releaseTyping();
    // Past this point something has changed. Renders in the middle of a reason stop here, with
    // both values true, and do not activate the window again.
    if (typing == panel.acceptsKey()) return;
    panel.setAcceptsKey(typing);
    // The keyboard goes back to the surface once the reason is sent, not to whichever window the
    // window manager had active for a moment when the field opened.
    if (typing) panel.makeKey(root_->window());
}

// If the panel does not take keys yet, updateRailKey turns that on and activates it. If it does
// but another window is active, activating it is enough.
void QueueSurfaceController::giveKeyboardToReason() {
    if (!isComposingReasonInRail()) return;
    QueueDetailPanel& panel = rail_->panel();
    if (!panel.acceptsKey()) {
        updateRailKey();
        return;
    }
    if (!panel.isActiveWindow()) panel.makeKey(root_->window());
}

}  // namespace glim::app
