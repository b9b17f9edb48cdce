#pragma once

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <memory>

class QWidget;

namespace glim::app {

// What the office asks of the ordinary window that hosts it, so that the office knows no window
// of its own.
class OfficeWindowHost {
public:
    virtual ~OfficeWindowHost() = default;

    // Shown and not minimised: without an occlusion signal on X11, that is "on screen".
    virtual bool isOnScreen() const = 0;
    virtual void attachOfficeView(QWidget* view) = 0;
    // The office is going away; its view is its own to delete.
    virtual void releaseOffice() = 0;
    // The session pane stands at the window's right edge: the window widens or narrows by the
    // change, so the room keeps its scale.
    virtual void setPaneWidth(double width) = 0;
    virtual void setIconRenderer(std::shared_ptr<AgentIconRenderer> renderer) = 0;
};

}  // namespace glim::app
