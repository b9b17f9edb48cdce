#include "GlimSceneGraph/Nodes/RoundedRectNode.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Nodes/TileMapNode.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSceneGraph/tests/Bitmap.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <string>
#include <utility>

namespace glim::sg {
namespace {

using testing::bitmap;
using testing::difference;

// An 8 × 4 scene with a sprite, its mirror image, a tile row, a colour sprite under a smaller
// one of higher z, a hidden sprite and a sub-texture reaching past its image.
std::unique_ptr<Scene> makeScene() {
    auto scene = std::make_unique<Scene>(Size{8, 4});
    const Texture picture = Texture::fromImage(bitmap({"RG", "BW"}));

    const auto upright = std::make_shared<SpriteNode>(picture);
    upright->setAnchorPoint({0, 0});
    scene->addChild(upright);
    const auto mirrored = std::make_shared<SpriteNode>(picture);
    mirrored->setAnchorPoint({0, 0});
    mirrored->setPosition({4, 0});
    mirrored->setXScale(-1);
    scene->addChild(mirrored);

    const TileSet tiles{{{"yellow", Texture::fromImage(bitmap({"Y"})), {1, 1}},
                         {"cyan", Texture::fromImage(bitmap({"C"})), {1, 1}}},
                        Size{1, 1}};
    const auto map = std::make_shared<TileMapNode>(tiles, 8, 1, Size{1, 1});
    map->setAnchorPoint({0, 0});
    map->setPosition({0, 3});
    for (int column = 0; column < 8; ++column)
        map->setTileGroup(tiles.group(column % 2 ? "cyan" : "yellow"), column, 0);
    scene->addChild(map);

    const auto magenta = std::make_shared<SpriteNode>(Colour::rgb(255, 0, 255), Size{2, 2});
    magenta->setPosition({6, 1});
    scene->addChild(magenta);
    const auto white = std::make_shared<SpriteNode>(Colour::white(), Size{1, 1});
    white->setAnchorPoint({0, 0});
    white->setPosition({6, 1});
    white->setZPosition(1);
    scene->addChild(white);
    const auto hidden = std::make_shared<SpriteNode>(Colour::rgb(0, 0, 255), Size{8, 4});
    hidden->setAnchorPoint({0, 0});
    hidden->setZPosition(9);
    hidden->setHidden(true);
    scene->addChild(hidden);

    // Its left column lies outside the image, so only the red pixel shows, at (5, 1) from the top.
    const auto overhang = std::make_shared<SpriteNode>(picture.subTexture({{-0.5, 0.5}, {1, 0.5}}));
    overhang->setAnchorPoint({0, 0});
    overhang->setPosition({4, 2});
    scene->addChild(overhang);
    return scene;
}

const std::vector<std::string> expected = {
    "YCYCYCYC",
    "....._..",
    "RGGR.MW.",
    "BWWB.MM.",
};

std::string outputPath(const std::string& name) {
    const QString directory = QStringLiteral(GLIM_TEST_OUTPUT_DIR) + "/scene";
    QDir().mkpath(directory);
    return (directory + "/" + QString::fromStdString(name)).toStdString();
}

std::vector<std::string> withOverhang(std::vector<std::string> rows) {
    rows[1][5] = 'R';
    return rows;
}

TEST(RenderTest, PixelsAtWholeScales) {
    const auto scene = makeScene();
    for (const int scale : {1, 2, 3}) {
        const QImage image = scene->renderImage(scale);
        image.save(QString::fromStdString(outputPath("test-scene-" + std::to_string(scale) + "x.png")));
        EXPECT_EQ(difference(image, bitmap(withOverhang(expected), scale)), "") << "scale " << scale;
    }
    // Large enough for a person to judge.
    scene->renderImage(12).save(QString::fromStdString(outputPath("test-scene-12x.png")));
}

TEST(RenderTest, SpriteOriginsSnapToWholeDevicePixels) {
    Scene scene({4, 1});
    const auto sprite = std::make_shared<SpriteNode>(Texture::fromImage(bitmap({"RG"})));
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition({1.4, 0});
    scene.addChild(sprite);
    EXPECT_EQ(difference(scene.renderImage(1), bitmap({".RG."})), "");
    sprite->setPosition({1.26, 0});
    // 2.52 device pixels at scale 2 lands on 3.
    EXPECT_EQ(difference(scene.renderImage(2), bitmap({"...RRGG.", "...RRGG."})), "");
}

TEST(RenderTest, ARoundedRectangleIsFilledAndStrokedWithoutSmoothing) {
    Scene scene({20, 12});
    const auto shape = std::make_shared<RoundedRectNode>(Rect{{-8, -4}, {16, 8}}, 1.5);
    shape->setPosition({10, 6});
    shape->setFillColour(Colour::rgb(20, 18, 16, 0.88));
    shape->setStrokeColour(Colour::rgb(255, 0, 0, 0.53));
    shape->setLineWidth(0.5);
    scene.addChild(shape);
    const QImage image = scene.renderImage(3);
    image.save(QString::fromStdString(outputPath("rounded-rect-3x.png")));
    const QRgb inside = image.pixel(30, 18);
    EXPECT_NEAR(qRed(inside), 18, 2);
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_GT(qRed(image.pixel(30, 6)), qRed(inside));
    // No smoothing: every pixel of the outer background row is plain black.
    for (int x = 0; x < image.width(); ++x) EXPECT_EQ(image.pixel(x, 0), qRgb(0, 0, 0)) << x;
}

// Translucent pixels, a see-through node and a texture shared by two sprites blend at every
// whole scale exactly as at scale 1 blown up, whichever scale drew the shared texture last.
TEST(RenderTest, TranslucentSpritesBlendAlikeAtEveryScale) {
    Scene scene({4, 2});
    scene.setBackgroundColour(Colour::rgb(40, 90, 200));
    QImage glass(2, 1, QImage::Format_ARGB32);
    glass.setPixel(0, 0, qRgba(250, 120, 10, 128));
    glass.setPixel(1, 0, qRgba(10, 200, 90, 37));
    const Texture texture = Texture::fromImage(glass);
    for (const auto& [x, alpha] : {std::pair{0.0, 1.0}, std::pair{2.0, 0.8}}) {
        const auto sprite = std::make_shared<SpriteNode>(texture);
        sprite->setAnchorPoint({0, 0});
        sprite->setPosition({x, 0});
        sprite->setAlpha(alpha);
        scene.addChild(sprite);
    }
    const QImage single = scene.renderImage(1);
    for (const int scale : {2, 3, 2, 1}) {
        const QImage expected =
            single.scaled(single.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_EQ(difference(scene.renderImage(scale), expected), "") << "scale " << scale;
    }
}

// Clear margins are left out of what is drawn, so the visible pixels must still land where the
// whole texture puts them; a texture with nothing visible draws nothing.
TEST(RenderTest, ClearMarginsKeepTheVisiblePixelsInPlace) {
    Scene scene({5, 4});
    const auto framed =
        std::make_shared<SpriteNode>(Texture::fromImage(bitmap({"____", "__R_", "_GB_", "____"})));
    framed->setAnchorPoint({0, 0});
    framed->setPosition({1, 0});
    scene.addChild(framed);
    const auto clear = std::make_shared<SpriteNode>(Texture::fromImage(bitmap({"__", "__"})));
    clear->setAnchorPoint({0, 0});
    scene.addChild(clear);
    for (const int scale : {1, 2, 3}) {
        EXPECT_EQ(difference(scene.renderImage(scale), bitmap({".....", "...R.", "..GB.", "....."}, scale)),
                  "")
            << "scale " << scale;
    }
}

// A see-through fill taller than one band is drawn in bands; edges that fall between device
// pixels must neither leave a row out nor blend one twice.
TEST(RenderTest, ATallTranslucentFillMatchesOneFill) {
    for (const Size size : {Size{40, 130}, Size{30.25, 120.7}}) {
        Scene scene({40, 130});
        scene.setBackgroundColour(Colour::rgb(40, 90, 200));
        const Colour dim = Colour::rgb(10, 10, 30, 0.45);
        const auto overlay = std::make_shared<SpriteNode>(dim, size);
        overlay->setAnchorPoint({0, 0});
        overlay->setPosition({0, 130 - size.height});
        scene.addChild(overlay);
        QImage expected(80, 260, QImage::Format_ARGB32_Premultiplied);
        expected.fill(toQColor(Colour::rgb(40, 90, 200)));
        QPainter painter(&expected);
        painter.fillRect(QRectF(0, 0, size.width * 2, size.height * 2), toQColor(dim));
        painter.end();
        EXPECT_EQ(difference(scene.renderImage(2), expected), "") << size.width << " x " << size.height;
    }
}

}  // namespace
}  // namespace glim::sg
