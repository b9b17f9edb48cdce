#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace glim::app {

// What the office asks of the floating bar that hosts it below the bar's line, so that the office
// knows no bar of its own.
class OfficeBarHost {
public:
    virtual ~OfficeBarHost() = default;

    virtual void embedOffice(QWidget* view, sg::Size size, bool visible) = 0;
    virtual void setOfficeSize(sg::Size size) = 0;
    virtual void setOfficeVisible(bool visible) = 0;
    virtual bool isOfficeVisible() const = 0;
    // Whether the bar itself is shown; the office under it is visible only then.
    virtual bool isVisible() const = 0;
    virtual void configureOfficeSizeButton(std::string label, bool contracting,
                                           std::function<void()> sizeAction,
                                           std::function<void()> showAction) = 0;
    // The office is going away; its view is its own to delete.
    virtual void releaseOffice() = 0;
    // Told whether the office is on screen whenever that changes; null stops telling.
    virtual void observeOfficeVisibility(std::function<void(bool visible)> observer) = 0;
    // Where a drag of the office ended decides the bar's new place and screen.
    virtual void panelDragEnded() = 0;
    virtual FloatingStripPosition position() const = 0;
    virtual desktop::FloatingPanel* panel() = 0;
    virtual void setIconRenderer(std::shared_ptr<AgentIconRenderer> renderer) = 0;
};

}  // namespace glim::app
