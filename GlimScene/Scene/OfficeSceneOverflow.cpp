/*
 * Makes the small drawn extras: tags that count overflowing sessions, and the bracket markers at a
 * character's feet. Both kinds of texture are drawn once and then served from a cache.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimScene/Scene/PixelFont.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"

#include <QImage>
#include <QPainter>

namespace glim::scene {

// The reference points into labelCache_ and is valid as long as that entry stays. The key notes
// whether there is a backing, not its colour.
const sg::Texture& OfficeScene::labelTexture(const std::string& text, int scale, sg::Colour colour,
                                             std::optional<sg::Colour> backing) {
    // Texts and colours come from this file's two callers; the key only has to tell them apart.
    LabelKey key{text, scale, colour.red, colour.green, colour.blue, backing.has_value()};
    if (const auto cached = labelCache_.find(key); cached != labelCache_.end()) {
        return cached->second;
    }
    return labelCache_.emplace(std::move(key), pixelFont::texture(text, scale, colour, backing))
        .first->second;
}

// A count of 3 reads "+3". The added depth of 5 puts a tag at y 40 on depth 45.
std::shared_ptr<sg::SpriteNode> OfficeScene::makeOverflowNode(const OverflowTag& tag) {
    auto node = std::make_shared<sg::SpriteNode>(labelTexture(
        "+" + std::to_string(tag.count), 2, sg::Colour::white(), sg::Colour::rgb(0, 0, 0, 0.55)));
    node->setAnchorPoint({0.5, 0});
    node->setPosition(scenePoint(tag.position));
    node->setZPosition(tag.position.y + 5);
    node->setName(tag.zone == OverflowZone::workspace ? "overflow/workspace" : "overflow/chill");
    return node;
}

sg::Texture OfficeScene::markerTexture(bool selected) {
    if (const auto cached = markerTextures_.find(selected); cached != markerTextures_.end()) {
        return cached->second;
    }
    QImage image(24, 6, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        // The empty texture is not cached, so the next call tries again.
        return {};
    }
    image.fill(Qt::transparent);
    // The rectangles are given with y up from the bitmap's bottom; the brackets are symmetric,
    // so they read the same from the top.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const auto amber = sg::Colour::rgb(232, 163, 61);
    if (selected) {
        // Fills columns 1 to 22 and rows 1 to 4, which leaves a rim one pixel wide for the
        // brackets.
        painter.fillRect(1, 1, 22, 4, sg::toQColor(sg::Colour::rgb(232, 163, 61, 0.12)));
    }
    for (const auto& [x, y, w, h] :
         {std::array{0, 0, 6, 1}, std::array{0, 5, 6, 1}, std::array{18, 0, 6, 1}, std::array{18, 5, 6, 1},
          std::array{0, 0, 1, 2}, std::array{0, 4, 1, 2}, std::array{23, 0, 1, 2}, std::array{23, 4, 1, 2}}) {
        painter.fillRect(x, y, w, h, sg::toQColor(amber));
    }
    painter.end();
    auto texture = sg::Texture::fromImage(image);
    markerTextures_.emplace(selected, texture);
    return texture;
}

// Moves an existing marker and ignores sessions without one. Feet at (100, 60) with depth 60.5 put
// it at (100, 58) with depth 60, just behind the body.
void OfficeScene::placeMarker(const SessionID& session, sg::Point feet, double depth) {
    const auto found = markerNodes_.find(session);
    if (found == markerNodes_.end()) {
        return;
    }
    found->second->setPosition({feet.x, feet.y - 2});
    found->second->setZPosition(depth - 0.5);
}

}  // namespace glim::scene
