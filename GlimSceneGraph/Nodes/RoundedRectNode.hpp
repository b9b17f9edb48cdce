#pragma once

#include "GlimSceneGraph/Geometry/Colour.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Nodes/Node.hpp"

namespace glim::sg {

// A rounded rectangle given in the node's own space, filled and then stroked along its edge.
// The frame takes in half the line on every side.
class RoundedRectNode : public Node {
public:
    RoundedRectNode(Rect rect, double cornerRadius);

    Rect rect() const { return rect_; }
    double cornerRadius() const { return cornerRadius_; }
    Colour fillColour() const { return fill_; }
    void setFillColour(Colour colour) { change(fill_, colour); }
    Colour strokeColour() const { return stroke_; }
    void setStrokeColour(Colour colour) { change(stroke_, colour); }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { change(lineWidth_, width); }

    std::optional<Rect> contentRect() const override;
    void paint(QPainter& painter, const PaintContext& context) const override;

private:
    Rect rect_;
    double cornerRadius_;
    Colour fill_ = Colour::clear();
    Colour stroke_ = Colour::white();
    double lineWidth_ = 1;
};

}  // namespace glim::sg
