#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/Tour/GuidePose.hpp"

namespace glim::app {

// One hop of the guide from its feet to a point, y-up, as a function of its progress 0…1.
class GuideHop {
public:
    struct Frame {
        sg::Point feet;
        GuidePose pose = GuidePose::standing;
        double scale = 3;
        double lean = 0;

        bool operator==(const Frame&) const = default;
    };

    // `low` is the walk into the room: eased, no running pose and a flat arc.
    GuideHop(sg::Point from, sg::Point to, double endScale, bool low, const sg::Rect& visibleFrame);

    // How high the arc rises: never within 80 points of the visible frame's top.
    double height() const { return hop_; }
    double distance() const;
    Frame at(double progress) const;

private:
    sg::Point from_;
    sg::Point to_;
    double endScale_;
    bool low_;
    double hop_;
};

}  // namespace glim::app
