#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

namespace glim::app {

class IslandView;

// The window the island controller drives, y-up (ScreenSpace); a recording one in the tests.
class IslandPanel {
public:
    virtual ~IslandPanel() = default;
    virtual IslandView& view() = 0;
    virtual bool isShown() const = 0;
    // Shown without taking focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual sg::Rect frame() const = 0;
    virtual void setFrame(const sg::Rect& frame) = 0;
    // While the island leaves, presses are dropped.
    virtual void setIgnoresMouse(bool ignores) = 0;
};

}  // namespace glim::app
