#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"

namespace glim::app {

void OfficePanelController::setWatch(std::shared_ptr<OfficeWatch> watch) {
    // The pane lets go of the old one before it is released.
    if (dependencies_.pane) dependencies_.pane->setWatch(dynamic_cast<PaneWatch*>(watch.get()));
    watch_ = std::move(watch);
    refreshWatch();
}

void OfficePanelController::refreshWatch() {
    if (latestSnapshot_) {
        applyWatchState(*latestSnapshot_);
        // The selected session's Watch line and button; without one the pane shows nothing to redraw.
        if (hasSelection()) refreshPane();
    }
    if (hoveredSession_) updateHoverCard();
}

bool OfficePanelController::applyWatchState(const Snapshot& snapshot) {
    // Taken on every call: a letter that arrives while nobody looks is not walked over later.
    const std::vector<WatchLetterDelivery> deliveries =
        watch_ ? watch_->takePendingDeliveries() : std::vector<WatchLetterDelivery>{};
    if (scene_ && isVisible())
        for (const WatchLetterDelivery& delivery : deliveries)
            scene_->deliverWatchLetter(delivery.session, delivery.watcher);
    if (scene_)
        scene_->applyWatch(watch_ ? watch_->activeWatchers() : std::map<SessionID, SpriteVariantID>{},
                           snapshot, watch_ && watch_->unreadLetterTitle().has_value());
    const bool moved =
        watch_ && watch_->updatePosts(scene_ ? scene_->watcherTargets() : std::map<SessionID, SessionID>{});
    if (isVisible()) requestRender();
    return moved;
}

}  // namespace glim::app
