/*
 * Builds the flow that reads away handoffs, lends it the controller's state and actions through
 * callbacks, and keeps its display in step with the queue. makeHandoffReaderFlow has to run before
 * the other handoff methods, which use handoffs_ without a check. A change in the flow comes back
 * through reloadQueue, which draws the last items again.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <algorithm>

namespace glim::app {

void QueueSurfaceController::makeHandoffReaderFlow() {
    // The flow lives within the controller: what it only reads may hold `this`.
    const QPointer<QueueSurfaceController> guard(this);
    handoffs_ = std::make_unique<AwayHandoffReaderFlow>(AwayHandoffReaderFlow::Setup{
        .store = setup_.awayHandoffStore,
        .letterView = setup_.letterView,
        .clock = setup_.clock,
        .presentation = setup_.presentation,
        .focusedApproval = setup_.content == SurfaceContent::focusedApproval,
        .watchEnabled = static_cast<bool>(setup_.watch),
        .snapshot = [this] { return snapshot_ ? &*snapshot_ : nullptr; },
        .rail = [this]() -> QueueDetailRail& { return *rail_; },
        .listHasSelection = [this] { return renderedSelection_.has_value(); },
        .contentCap = [this] { return surfaceContentCap(); },
        .showMessage = whileAlive(&QueueSurfaceController::showMessage),
        .copy =
            [guard](const std::string& text) {
                if (guard) guard->copyToPasteboard(text, text);
            },
        .rerender = whileAlive(&QueueSurfaceController::reloadQueue),
        .takeKeys =
            [guard] {
                if (guard) guard->root_->setFocus(Qt::OtherFocusReason);
            },
        .interacted =
            [guard] {
                if (guard) ++guard->interactionRevision_;
            },
        .returnToOverview = whileAlive(&QueueSurfaceController::returnToOverview),
        .requestClose =
            [guard] {
                if (guard && guard->requestClose) guard->requestClose();
            },
        .listKey = whileAlive(&QueueSurfaceController::handleKey),
        .cycleRoster = whileAlive(&QueueSurfaceController::cycleRoster),
        .fitEntry = [this](PaneButton& entry) { fitHudEntry(entry); },
    });
}

void QueueSurfaceController::renderHandoffs(Date now) {
    handoffs_->render(now);
    // Read after the flow has rendered, because rendering may change whether its entry is hidden.
    // The bar stays while at least one of its two entries shows, and goes when both are hidden.
    if (hudContextBar_)
        hudContextBar_->setVisible(usage_->isEntryShown() || !handoffs_->reader().entry().hidden);
}

void QueueSurfaceController::openAwayHandoffs() {
    handoffs_->showAwayHandoffs();
    // On a closed surface only the flow changes here; the queue is not drawn.
    if (open_) reloadQueue();
}

// Draws the same items again and keeps the selection by id. With items A, B, C and B selected the
// index is 1; with no selection, or one no longer in the list, it stays 0 and the first row is
// asked for. An empty list also passes 0.
void QueueSurfaceController::reloadQueue() {
    std::size_t index = 0;
    if (renderedSelection_) {
        const auto found =
            std::find_if(lastRenderedItems_.begin(), lastRenderedItems_.end(),
                         [&](const QueueItem& item) { return item.id() == renderedSelection_->id(); });
        if (found != lastRenderedItems_.end())
            index = static_cast<std::size_t>(found - lastRenderedItems_.begin());
    }
    renderQueue(lastRenderedItems_, index);
}

}  // namespace glim::app
