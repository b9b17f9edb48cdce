#include "Tinyquarter/Office/OfficePanelController.hpp"

namespace glim::app {

namespace {

constexpr double selectionRefreshSeconds = 1.0;

}  // namespace

void OfficePanelController::selectSession(const std::optional<SessionID>& session) {
    if (session && !sessionCard(*session))
        return;
    if (session == selectedSession_)
        return;
    selectedSession_ = session;
    if (scene_)
        scene_->setSelectedSession(session);
    if (decisions.onSelectionChanged)
        decisions.onSelectionChanged(session);
    if (!session) {
        selectionTimer_.reset();
    } else if (!selectionTimer_) {
        std::weak_ptr<bool> alive = alive_;
        selectionTimer_ = dependencies_.timers->repeating(selectionRefreshSeconds, [this, alive] {
            if (!alive.expired())
                refreshSelection();
        });
    }
    refreshSelection();
    if (isVisible())
        requestRender();
}

void OfficePanelController::toggleSelection(const SessionID& session) {
    selectSession(selectedSession_ == session ? std::nullopt : std::optional(session));
}

void OfficePanelController::refreshSelection() {
    if (selectedSession_ && !sessionCard(*selectedSession_))
        selectSession(std::nullopt);
}

}  // namespace glim::app
