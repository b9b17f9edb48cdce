/*
 * Declares one object that serves both as the HUD's card content and as the queue surface
 * receiving updates, with a single controller behind both roles.
 */
#pragma once

#include "Tinyquarter/Hud/HudContent.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <memory>

namespace glim::app {

// The HUD's card content: the queue surface in its HUD presentation.
class HudQueueSurface final : public HudContent, public QueueSurface {
public:
    // Only the height that `hudContentSize` reports; the HUD takes just the width from there and
    // sizes the card by the view's own hints.
    static constexpr int hudContentHeight = 480;

    explicit HudQueueSurface(QueueSurfaceController::Setup setup);
    ~HudQueueSurface() override;

    QWidget& view() override;
    // Returns this same object, so the reference lasts no longer than the content.
    QueueSurface& queue() override { return *this; }
    bool selectRequest(const PendingRequestID& request, const std::vector<PendingRequest>& pending) override;
    bool beginComposing(const PendingRequestID& request, PaneComposition composition) override;
    void surfaceDidOpen() override;
    void takeKeyFocus() override;
    void surfaceDidClose() override;
    QSize hudContentSize() const override;
    bool isDetachedDetailPanel(const QWindow* window) const override;
    void setAutoDismissWhenEmptied(bool dismiss) override;

    void applySnapshot(const Snapshot& snapshot) override;
    void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) override;
    void setExplanations(std::shared_ptr<Explanations> explanations) override;
    void watchChanged() override;

    QueueSurfaceController& controller() { return *controller_; }

private:
    // Created in the constructor and not replaced afterwards, so the methods use it without a null
    // check.
    std::unique_ptr<QueueSurfaceController> controller_;
};

}  // namespace glim::app
