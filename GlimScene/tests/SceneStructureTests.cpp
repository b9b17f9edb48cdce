/*
 * Checks what a scene holds before any agent enters: tiles, props, the door and the small ambient
 * loops, together with the errors that stop a scene from being made. The ambience tests wake the
 * scene only when nextChangeIn says so and compare what it shows with frames worked out separately
 * from the scene time. The refusal tests alter one thing in a valid manifest, layout or art
 * directory and expect make to throw the matching error.
 */
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimScene/Ambience/OfficeAmbience.hpp"
#include "GlimScene/Layout/OfficeLayoutError.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Nodes/TileMapNode.hpp"
#include "SceneFixture.hpp"

#include <gmock/gmock.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace glim::scene {
namespace {

using fixtures::OfficeSceneTest;

TEST_F(OfficeSceneTest, StaticTreeHoldsTheRoomInOrder) {
    const auto& children = scene->children();
    ASSERT_GE(children.size(), 5U);
    EXPECT_EQ(children[0]->name(), "tiles");
    EXPECT_EQ(children[0]->zPosition(), -100);
    EXPECT_EQ(children[1]->name(), "tiles/divider");
    EXPECT_EQ(children[1]->zPosition(), 112);
    EXPECT_EQ(children[2]->name(), "tiles/south-wall");
    EXPECT_EQ(children[2]->zPosition(), 240);
    EXPECT_EQ(children[3]->name(), "tiles/east-wall-accent-divider");
    EXPECT_EQ(children[3]->zPosition(), 113);
    EXPECT_EQ(children[4]->name(), "tiles/east-wall-accent-workspace");
    EXPECT_EQ(children[4]->zPosition(), -99);
    // The door is named "door" without the prefix, so it is not among these.
    EXPECT_EQ(count("prop/"), 147);
    EXPECT_EQ(count("ambient/"), 3);
    EXPECT_TRUE(scene->isPaused() == false);
    // Ambient loops do not count as active motion, and no owner has been drawn, since nothing has
    // been applied yet.
    EXPECT_FALSE(scene->hasActiveMotion());
}

TEST_F(OfficeSceneTest, MadeScenesStartPaused) {
    EXPECT_TRUE(make()->isPaused());
}

TEST_F(OfficeSceneTest, FloorAndWallTilesFollowTheLayout) {
    const auto floor = std::dynamic_pointer_cast<sg::TileMapNode>(node("tiles"));
    const auto southWall = std::dynamic_pointer_cast<sg::TileMapNode>(node("tiles/south-wall"));
    ASSERT_TRUE(floor && southWall);
    EXPECT_EQ(floor->columns(), 18);
    // Tile rows count from the bottom: layout row k is tile row 17 − k.
    EXPECT_EQ(floor->tileGroup(3, 17 - 2)->name, "floor/carpet-1");
    EXPECT_EQ(floor->tileGroup(0, 17 - 0)->name, "wall/white-upper-0");
    EXPECT_EQ(floor->tileGroup(4, 17 - 1)->name, "wall/white-lower-1");
    EXPECT_EQ(southWall->tileGroup(8, 17 - 13)->name, "wall/south-cap-east");
    // The south wall ends with its cap in column 8. Its map is empty from there to the east, and
    // the floor map fills the same cell with workspace floor.
    EXPECT_EQ(southWall->tileGroup(9, 17 - 13), std::nullopt);
    EXPECT_EQ(floor->tileGroup(9, 17 - 13)->name, "floor/workspace");
}

TEST_F(OfficeSceneTest, PropsStandOnTheirAnchorsFlippedWhereAsked) {
    const auto door = std::dynamic_pointer_cast<sg::SpriteNode>(node("door"));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->position(), (sg::Point{71, 288 - 112}));
    // One more than its foot at 112, which is also the divider's depth, so the door is drawn in
    // front of the wall it stands in.
    EXPECT_EQ(door->zPosition(), 113);
    EXPECT_EQ(door->anchorPoint(), (sg::Point{0.5, 0}));
    EXPECT_EQ(scene->doorNode(), door);
    const auto rug = node("prop/office/rug");
    ASSERT_TRUE(rug);
    // Above the floor at −100 but below everything that takes its depth from its y, so characters
    // walk over the rug.
    EXPECT_EQ(rug->zPosition(), -50);
    const auto flipped = node("prop/office/basement-188");
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->xScale(), -1);
    // Not the plain foot depth of 176: this prop is set 11 back, to 165, and so is drawn behind
    // things that stand a little higher up in the room.
    EXPECT_EQ(flipped->zPosition(), 176 - 11);
    EXPECT_EQ(flipped->position(), (sg::Point{282, 288 - 176}));
}

TEST_F(OfficeSceneTest, AmbienceLoopsInStepWithTheSceneClock) {
    const auto steam = std::dynamic_pointer_cast<sg::SpriteNode>(node("ambient/steam/office/server"));
    ASSERT_TRUE(steam);
    EXPECT_EQ(steam->position(), (sg::Point{207, 288 - (7 + 12)}));
    EXPECT_EQ(steam->zPosition(), 41.5);
    EXPECT_EQ(steam->anchorPoint(), (sg::Point{0, 0}));
    // 78 frames of 1/60 s, the same count the second scene is given below.
    run(1.3);
    // A second scene started later shows the same frame at the same scene time.
    auto other = make();
    other->setPaused(false);
    for (int frame = 0; frame < 78; ++frame) {
        other->update(1.0 / 60);
    }
    // node searches only the fixture's scene. Both scenes add their children in the same order, so
    // the index of the steam in one finds its twin in the other; the name check below confirms it.
    const auto twin = std::dynamic_pointer_cast<sg::SpriteNode>(other->children()[static_cast<std::size_t>(
        std::find(scene->children().begin(), scene->children().end(), steam) - scene->children().begin())]);
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->name(), steam->name());
    EXPECT_EQ(twin->texture().toImage(), steam->texture().toImage());
}

// Woken only at its next change, as the view wakes it, the empty office wakes on one grid of the
// scene clock: every wake falls on a step of the grid, the two steams change together, the
// bubbles' blank rest is slept through, and each effect shows its own generated frames, in their
// order, from its phase.
TEST_F(OfficeSceneTest, TheAmbienceStepsOnOneGridAndShowsItsFramesInOrder) {
    struct Effect {
        std::string name;
        AmbienceKind kind;
        std::shared_ptr<sg::SpriteNode> node;
        double phase = 0;
        // The grid steps, as whole numbers, at which this effect showed a new picture.
        std::vector<double> changes{};
    };
    std::vector<Effect> effects;
    for (const AmbiencePlacement& placement : ambience::placements(OfficeLayout::standard())) {
        const std::string name = "ambient/" + std::string(toString(placement.kind)) + "/" + placement.prop;
        effects.push_back(
            {name, placement.kind, std::dynamic_pointer_cast<sg::SpriteNode>(node(name)), placement.phase});
        ASSERT_TRUE(effects.back().node) << name;
    }
    const auto shown = [](const Effect& effect, double now) {
        const AmbienceFrames& frames = ambience::frames(effect.kind);
        // The frame due at a given time: whole intervals since the phase, wrapped at the number of
        // frames. The 1e-6 keeps a time that falls a rounding error short of a boundary from
        // giving the frame before.
        const auto index =
            static_cast<std::size_t>(std::floor((now + effect.phase) / frames.interval + 1e-6)) %
            frames.pixels.size();
        const std::vector<std::uint8_t> bytes = frames.premultiplied(index);
        // QImage only refers to the bytes given to it. The conversion makes an image with pixels
        // of its own, which stays valid when the local vector goes away.
        return QImage(bytes.data(), frames.width, frames.height, frames.width * 4,
                      QImage::Format_RGBA8888_Premultiplied)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto looks = [](const Effect& effect) {
        return effect.node->texture().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Sets the first frames without moving the clock.
    scene->update(0);
    std::vector<sg::Texture> before;
    for (const Effect& effect : effects) {
        EXPECT_EQ(looks(effect), shown(effect, 0)) << effect.name;
        before.push_back(effect.node->texture());
    }
    // The bubbles' loop is the longest, 92 steps.
    int idle = 0;
    // The small margin ends the loop at step 92 even if the added-up time falls a rounding error
    // short; otherwise one more wake would be counted.
    while (scene->time() < 92 * ambience::step - 1e-6) {
        // value throws if no change is due, so an ambience that stopped would fail the test and
        // not loop forever.
        scene->update(scene->nextChangeIn().value());
        const double steps = scene->time() / ambience::step;
        ASSERT_NEAR(steps, std::round(steps), 1e-6) << "a wake off the grid at " << scene->time();
        bool changed = false;
        for (std::size_t index = 0; index < effects.size(); ++index) {
            Effect& effect = effects[index];
            EXPECT_EQ(looks(effect), shown(effect, scene->time())) << effect.name << " at " << scene->time();
            if (effect.node->texture() == before[index]) continue;
            // Rounded to whole steps, so the lists of two effects can be compared exactly.
            effect.changes.push_back(std::round(steps));
            before[index] = effect.node->texture();
            changed = true;
        }
        // Counts the wakes that changed no picture. Waking at every step through the blank rest
        // would raise this far above the limit.
        idle += !changed;
    }
    // The end of a loop's first wait, where its phase began, and the turn of the bubbles' loop
    // onto the same blank frame.
    EXPECT_LE(idle, 2);
    // 92 / 2 = 46 changes. The indexes rely on the order of the placements: steam, bubbles, steam.
    EXPECT_EQ(effects[0].changes.size(), 46u) << "a steam frame every second step";
    EXPECT_EQ(effects[0].changes, effects[2].changes) << "the two steams change together";
    EXPECT_EQ(effects[1].changes.size(), 15u) << "fourteen frames of bubbles, then the blank rest";
}

// The empty office with its owner at the desk, woken as the view wakes it (at its next change, a
// 60th of a second at the soonest), paints about six frames a second: the owner's typing changes
// its frame only when the steam does, on the grid's even steps, so it adds no frames of its own.
TEST_F(OfficeSceneTest, TheEmptyOfficeWithItsOwnerTypingPaintsAboutSixFramesASecond) {
    constexpr double seconds = 60;
    scene->apply(fixtures::snapshot({}), fixtures::baseDate);
    scene->update(0);
    // Clears the damage of the first drawing, so that it is not counted as a frame.
    scene->takeDamage();
    const auto owner = std::dynamic_pointer_cast<sg::SpriteNode>(node("owner"));
    ASSERT_TRUE(owner);
    sg::Texture shown = owner->texture();
    int frames = 0;
    int ownerFrames = 0;
    int offTheBeat = 0;
    while (scene->time() < seconds) {
        // With no change due the step is the full 60 s, which ends the loop. A change due sooner
        // than 1/60 s waits for that long, so the clock moves forward each time.
        scene->update(std::max(scene->nextChangeIn().value_or(seconds), 1.0 / 60));
        // A wake counts as a painted frame only if it left something to repaint.
        frames += !scene->takeDamage().isEmpty();
        if (owner->texture() == shown) continue;
        shown = owner->texture();
        ++ownerFrames;
        // One beat is two grid steps: a change at step 6 is beat 3, while one at step 5 would be
        // 2.5 and off the beat.
        const double beats = scene->time() / (2 * ambience::step);
        offTheBeat += std::fabs(beats - std::round(beats)) > 1e-6;
    }
    EXPECT_LE(frames / seconds, 6.0) << frames << " frames in " << seconds << " s";
    EXPECT_EQ(offTheBeat, 0) << "of " << ownerFrames << " owner frames";
    // The upper limit alone would also hold for an owner who never moved. At least 240 changes in
    // the 60 s show that the typing goes on.
    EXPECT_GE(ownerFrames / seconds, 4.0) << "the owner keeps typing";
}

TEST(OfficeArtTests, BuiltPropWidthsBlockNoLane) {
    const auto manifest = fixtures::projectManifest();
    std::map<std::string, double> widths;
    for (const auto& [name, prop] : manifest.props) {
        widths[name] = static_cast<double>(prop.size.width);
    }
    const auto layout = OfficeLayout::standard();
    for (const auto& prop : layout.furniture) {
        // The door may lack a width, because its picture comes from animation frames and not from
        // the props.
        EXPECT_TRUE(widths.contains(prop.prop) || prop.prop == "office/door") << prop.prop;
    }
    // Uses the widths of the real manifest, so a wider picture for a prop can fail this test
    // without any change to the layout.
    EXPECT_TRUE(layout.walkLaneBlockers(widths).empty());
}

TEST_F(OfficeSceneTest, FurnitureOnAWalkLaneRefusesTheScene) {
    auto layout = OfficeLayout::standard();
    // The standard layout has no blockers, so this plant has to be the only one the error lists.
    layout.furniture.push_back({"office/plant", {100, 146}});
    try {
        make(layout);
        FAIL() << "a blocked lane was accepted";
    } catch (const OfficeLayoutError& error) {
        EXPECT_THAT(error.blockingProps(), ::testing::ElementsAre(PropPlacement{"office/plant", {100, 146}}));
        EXPECT_STREQ(error.what(), "furniture blocks a walk lane: office/plant at (100.0, 146.0)");
    }
}

TEST_F(OfficeSceneTest, MissingArtRefusesTheScene) {
    struct Case {
        const char* name;
        std::function<void(art::ArtManifest&, OfficeLayout&)> change;
        art::ArtError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"no door frames", [](art::ArtManifest& art, OfficeLayout&) { art.animations.erase("door/shut"); },
         art::ArtError::Kind::unknownAnimation},
        {"no prop", [](art::ArtManifest& art, OfficeLayout&) { art.props.erase("office/rug"); },
         art::ArtError::Kind::unknownProp},
        {"no tile", [](art::ArtManifest& art, OfficeLayout&) { art.tiles.erase("wall/south-cap"); },
         art::ArtError::Kind::unknownTile},
        {"no floor tile for a cell",
         [](art::ArtManifest&, OfficeLayout& layout) {
             // The manifest is complete here; moving the divider makes a cell ask for a tile name
             // that does not exist.
             layout.dividerRows = {0, 1};
         },
         art::ArtError::Kind::unknownTile},
    };
    for (const auto& c : cases) {
        // Fresh copies for each case, so that one removal does not carry over into the next.
        auto art = manifest;
        auto layout = OfficeLayout::standard();
        c.change(art, layout);
        try {
            OfficeScene::make(std::make_shared<art::SheetLoader>(art, directory.path()), art, layout, 30);
            ADD_FAILURE() << c.name;
        } catch (const art::ArtError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
        }
    }
}

TEST_F(OfficeSceneTest, UnreadablePropImageRefusesTheScene) {
    // SetUp has already made one scene from this file. The manifest still lists the prop, so the
    // error is an unreadable sheet and not an unknown prop, and the new loader has to read the
    // disk again.
    std::filesystem::remove(std::filesystem::path(directory.path()) / manifest.props.at("office/rug").path);
    try {
        make();
        FAIL() << "a missing image was accepted";
    } catch (const art::ArtError& error) {
        EXPECT_EQ(error.kind(), art::ArtError::Kind::sheetUnreadable) << error.what();
    }
}

TEST(OfficeSceneGeometryTests, IntegerScale) {
    // The smaller ratio is rounded down: 600 / 288 = 2.08 gives 2.
    EXPECT_EQ(OfficeScene::integerScale(600, 600, 288, 288), 2);
    // 100 / 288 is below one, but the scale does not drop under 1.
    EXPECT_EQ(OfficeScene::integerScale(100, 600, 288, 288), 1);
    EXPECT_EQ(OfficeScene::integerScale(600, 600, 0, 288), 1);
    // The quotient overflows to infinity and falls back to 1, as a zero size and a NaN do. A ratio
    // that is finite but too large for an int, as in the next line, is held at the largest int.
    EXPECT_EQ(OfficeScene::integerScale(1e300, 1e300, 1e-300, 1e-300), 1);
    EXPECT_EQ(OfficeScene::integerScale(1e12, 1e12, 1, 1), std::numeric_limits<int>::max());
    EXPECT_EQ(OfficeScene::integerScale(std::nan(""), 600, 288, 288), 1);
}

}  // namespace
}  // namespace glim::scene
