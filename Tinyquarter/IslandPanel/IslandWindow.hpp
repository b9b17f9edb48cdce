#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"
#include "Tinyquarter/IslandPanel/IslandPanel.hpp"
#include "Tinyquarter/IslandPanel/IslandView.hpp"

#include <memory>
#include <string>

namespace glim::app {

// The island's floating panel at the top of a screen. With a compositing manager (asked at
// each show) the shape is antialiased on a translucent background; without one, a window mask
// of the outline cuts it, kept through every frame change.
class IslandWindow final : public IslandPanel {
public:
    IslandWindow(const std::string& title, std::unique_ptr<IslandView> view);
    ~IslandWindow() override;

    IslandView& view() override { return *view_; }
    bool isShown() const override;
    void orderFront() override;
    void orderOut() override;
    sg::Rect frame() const override;
    void setFrame(const sg::Rect& frame) override;
    void setIgnoresMouse(bool ignores) override;

    desktop::FloatingPanel& panel() { return *panel_; }

private:
    void updateMask();
    void keepWorkingSurfaceAbove();

    std::unique_ptr<desktop::FloatingPanel> panel_;
    IslandView* view_;
    bool masked_ = false;
    bool ignoresMouse_ = false;
};

}  // namespace glim::app
