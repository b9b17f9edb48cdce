/*
 * Paints a rounded rectangle and reports the bounds it covers. The constructor standardises the
 * rectangle, contentRect widens it by half the line on every side, and paint maps it to the
 * device, scaling line and corners to match.
 */
#include "GlimSceneGraph/Nodes/RoundedRectNode.hpp"

#include "GlimSceneGraph/Rendering/PaintContext.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace glim::sg {

RoundedRectNode::RoundedRectNode(Rect rect, double cornerRadius)
    : rect_(rect.standardised()), cornerRadius_(cornerRadius) {}

std::optional<Rect> RoundedRectNode::contentRect() const {
    // A line of 3 around a width of 10 gives 13; a negative line width counts as 0.
    const double half = std::max(lineWidth_, 0.0) / 2;
    return Rect{{rect_.minX() - half, rect_.minY() - half},
                {rect_.size.width + 2 * half, rect_.size.height + 2 * half}};
}

void RoundedRectNode::paint(QPainter& painter, const PaintContext& context) const {
    const QRectF target = context.snappedDeviceRect(rect_);
    // A mirrored node has a negative scale, but radii and pen widths must stay positive.
    const double scaleX = std::abs(context.toScene.scaleX) * context.scale;
    const double scaleY = std::abs(context.toScene.scaleY) * context.scale;
    const bool stroked = lineWidth_ > 0 && stroke_.alpha > 0;
    // A QPen of width 0 still draws a thin line, so no stroke needs Qt::NoPen. One pen serves both
    // axes, hence the smaller scale.
    painter.setPen(stroked ? QPen(toQColor(stroke_), lineWidth_ * std::min(scaleX, scaleY))
                           : QPen(Qt::NoPen));
    painter.setBrush(fill_.alpha > 0 ? QBrush(toQColor(fill_)) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(target, cornerRadius_ * scaleX, cornerRadius_ * scaleY, Qt::AbsoluteSize);
}

}  // namespace glim::sg
