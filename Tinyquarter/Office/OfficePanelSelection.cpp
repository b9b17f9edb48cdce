/*
 * Changes which session is selected and keeps the pane current while it can be seen.
 * selectSession() is the one path here that alters the selection: it drops the old approval state,
 * tells the scene and the listener, then refreshes and resizes. A repeating timer exists only
 * while the pane is visible.
 */
#include "Tinyquarter/Office/OfficePanelController.hpp"

#include <QWidget>

namespace glim::app {

namespace {

constexpr double selectionRefreshSeconds = 1.0;

}  // namespace

// An unknown session leaves the present selection alone, and choosing the same one again does
// nothing.
void OfficePanelController::selectSession(const std::optional<SessionID>& session) {
    if (session && !sessionCard(*session)) return;
    if (session == selectedSession_) return;
    const bool hadSelection = hasSelection();
    selectedSession_ = session;
    selectedApproval_.reset();
    selectedAnswered_.clear();
    selectedSelections_.clear();
    selectedFreeText_.clear();
    if (scene_) scene_->setSelectedSession(session);
    if (decisions.onSelectionChanged) decisions.onSelectionChanged(session);
    if (!session) showNotice(std::nullopt, false);
    followSelectionWhileSeen();
    refreshPane();
    // Needed only when the pane appears or goes, not on a move between sessions.
    if (hadSelection != hasSelection()) resizeForPane();
    if (showsPane()) dependencies_.pane->widget().setFocus();
    if (isVisible()) requestRender();
}

bool OfficePanelController::paneCanBeSeen() const {
    return showsPane() && hostShowsOffice_ && isVisible();
}

void OfficePanelController::followSelectionWhileSeen() {
    if (!paneCanBeSeen()) {
        selectionTimer_.reset();
        return;
    }
    // A running timer is kept, so changing sessions does not restart its one-second interval.
    if (selectionTimer_) return;
    std::weak_ptr<bool> alive = alive_;
    // Ages and states in the pane stay current between snapshots, and the hover card's with them.
    selectionTimer_ = dependencies_.timers->repeating(selectionRefreshSeconds, [this, alive] {
        if (alive.expired()) return;
        refreshPane();
        if (hoveredSession_ || hoveringOwner_) updateHoverCard();
    });
}

void OfficePanelController::hostShownChanged(bool shown) {
    hostShowsOffice_ = shown;
    // Read before the timer is updated, so the extra refresh happens only when following starts.
    const bool wasFollowing = selectionTimer_ != nullptr;
    followSelectionWhileSeen();
    // What the pane shows went stale while it could not be seen.
    if (!wasFollowing && selectionTimer_) refreshPane();
}

void OfficePanelController::toggleSelection(const SessionID& session) {
    selectSession(selectedSession_ == session ? std::nullopt : std::optional(session));
}

}  // namespace glim::app
