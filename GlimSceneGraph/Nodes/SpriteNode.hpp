#pragma once

#include "GlimSceneGraph/Geometry/Colour.hpp"
#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "GlimSceneGraph/Nodes/Node.hpp"
#include "GlimSceneGraph/Textures/Texture.hpp"

namespace glim::sg {

// A rectangle of `size` showing a texture, or filled with a colour when the texture is empty.
// The anchor is the point of the rectangle, in unit coordinates from its bottom left, that sits
// at the node's position; (0.5, 0) stands a character on its feet.
class SpriteNode : public Node {
public:
    // Takes the texture's size.
    explicit SpriteNode(Texture texture);
    SpriteNode(Colour colour, Size size);

    const Texture& texture() const { return texture_; }
    // Keeps the size: frames of one clip share a size, and a resize is asked for explicitly.
    void setTexture(Texture texture) { change(texture_, texture); }
    Colour colour() const { return colour_; }
    void setColour(Colour colour) { change(colour_, colour); }
    Size size() const { return size_; }
    void setSize(Size size) { change(size_, size); }
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point anchor) { change(anchor_, anchor); }

    std::optional<Rect> contentRect() const override;
    void paint(QPainter& painter, const PaintContext& context) const override;

private:
    Texture texture_;
    Colour colour_ = Colour::white();
    Size size_;
    Point anchor_{0.5, 0.5};
};

}  // namespace glim::sg
