/*
 * Places a sprite's rectangle by its anchor and paints it. The paint step takes that rectangle
 * from contentRect, has the context snap it to device pixels, then prefers the texture and falls
 * back to the colour unless that is fully clear.
 */
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"

#include "GlimSceneGraph/Rendering/BandedFill.hpp"
#include "GlimSceneGraph/Rendering/PaintContext.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"
#include "GlimSceneGraph/Rendering/TexturePainting.hpp"

#include <QPainter>

namespace glim::sg {

SpriteNode::SpriteNode(Texture texture) : texture_(std::move(texture)), size_(texture_.size()) {}

SpriteNode::SpriteNode(Colour colour, Size size) : colour_(colour), size_(size) {}

std::optional<Rect> SpriteNode::contentRect() const {
    // A 40 by 20 sprite with anchor (0.5, 0) gets the origin (-20, 0).
    return Rect{{-anchor_.x * size_.width, -anchor_.y * size_.height}, size_};
}

void SpriteNode::paint(QPainter& painter, const PaintContext& context) const {
    const QRectF target = context.snappedDeviceRect(*contentRect());
    if (!texture_.isEmpty()) {
        paintTexture(painter, texture_, target, context.mirroredX(), context.mirroredY());
    } else if (colour_.alpha > 0) {
        fillInBands(painter, target, toQColor(colour_));
    }
}

}  // namespace glim::sg
