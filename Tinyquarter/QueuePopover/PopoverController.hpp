#pragma once

#include "GlimDesktop/Floating/Popover.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <memory>
#include <string>

#include <QRect>

namespace glim::app {

// The status item's popover: the queue surface's controller (`QueueSurfaceController`, which the
// HUD shares) in a panel that drops from the tray icon, shown, placed and closed from here.
class PopoverController final : public PopoverSurface {
public:
    // `anchor` gives the tray icon's place on screen, empty when the tray does not say.
    PopoverController(QueueSurfaceController::Setup setup, const std::string& title,
                      std::function<QRect()> anchor);
    ~PopoverController() override;

    void applySnapshot(const Snapshot& snapshot) override;
    void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) override;
    void setExplanations(std::shared_ptr<Explanations> explanations) override;
    void watchChanged() override;
    bool isShown() const override;
    void show() override;
    void close() override;
    void showAwayHandoffs() override;

    QueueSurfaceController& controller() { return *controller_; }
    desktop::Popover& window() { return *window_; }

private:
    void fitWindow();

    std::unique_ptr<desktop::Popover> window_;
    std::unique_ptr<QueueSurfaceController> controller_;
    std::function<QRect()> anchor_;
};

}  // namespace glim::app
