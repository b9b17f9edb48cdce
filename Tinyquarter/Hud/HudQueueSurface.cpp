/*
 * Forwards the HUD's calls and the queue's updates to one owned controller, and relays that
 * controller's callbacks out through the `HudContent` hooks. The relays are set in the constructor
 * and cleared in the destructor.
 */
#include "Tinyquarter/Hud/HudQueueSurface.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"

namespace glim::app {

HudQueueSurface::HudQueueSurface(QueueSurfaceController::Setup setup) {
    // Replaces whatever presentation the caller's setup carried.
    setup.presentation = SurfacePresentation::hud;
    controller_ = std::make_unique<QueueSurfaceController>(std::move(setup));
    // The hook is looked up when the callback runs, so the HUD can set it after construction or
    // clear it later.
    controller_->requestClose = [this] {
        if (requestClose) requestClose();
    };
    // Each render is passed on as a possible resize, without checking whether the size changed.
    controller_->onDidRender = [this] {
        if (onContentResize) onContentResize();
    };
    controller_->onDetailRailVisibilityChange = [this](bool visible) {
        if (onDetailRailVisibilityChange) onDetailRailVisibilityChange(visible);
    };
}

HudQueueSurface::~HudQueueSurface() {
    // The relays capture a bare `this`, so they are cleared before the controller's own teardown
    // could call them.
    controller_->requestClose = nullptr;
    controller_->onDidRender = nullptr;
    controller_->onDetailRailVisibilityChange = nullptr;
}

QWidget& HudQueueSurface::view() {
    return *controller_->view();
}

bool HudQueueSurface::selectRequest(const PendingRequestID& request,
                                    const std::vector<PendingRequest>& pending) {
    return controller_->selectRequest(request, pending);
}

bool HudQueueSurface::beginComposing(const PendingRequestID& request, PaneComposition composition) {
    return controller_->beginComposing(request, composition);
}

void HudQueueSurface::surfaceDidOpen() {
    // Handed over at each opening, before the controller hears of it, so callbacks set after
    // construction are in place.
    controller_->useShellCallbacks(callbacks);
    controller_->surfaceDidOpen();
}

void HudQueueSurface::takeKeyFocus() {
    controller_->takeKeyFocus();
}

void HudQueueSurface::surfaceDidClose() {
    controller_->surfaceDidClose();
}

QSize HudQueueSurface::hudContentSize() const {
    return {controller_->detailRailWidth(), hudContentHeight};
}

bool HudQueueSurface::isDetachedDetailPanel(const QWindow* window) const {
    // `windowHandle()` is null until the panel has a native window; without the null check, a null
    // `window` would then match.
    return window != nullptr && window == controller_->detailPanel().windowHandle();
}

void HudQueueSurface::setAutoDismissWhenEmptied(bool dismiss) {
    controller_->autoDismissWhenEmptied = dismiss;
}

void HudQueueSurface::applySnapshot(const Snapshot& snapshot) {
    controller_->applySnapshot(snapshot);
}

void HudQueueSurface::applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) {
    controller_->applyAwayHandoffs(handoffs);
}

void HudQueueSurface::setExplanations(std::shared_ptr<Explanations> explanations) {
    controller_->setExplanations(std::move(explanations));
}

void HudQueueSurface::watchChanged() {
    controller_->watchChanged();
}

}  // namespace glim::app
