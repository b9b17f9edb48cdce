/*
 * Builds the still parts of the office, namely tile maps, furniture and looping ambience, and
 * looks up sprite textures by name. make is the way in: it constructs the scene, builds its nodes
 * and hands it over paused. Layout points count y downwards from the top while the scene counts
 * upwards, so positions and tile rows are flipped on their way into nodes. Depth comes mainly from
 * the layout y of a thing's foot, with fixed negative values for what lies flat. Textures are
 * cached, and the caches fill on first use.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Sheets/TileSetBuilder.hpp"
#include "GlimScene/Layout/OfficeLayoutError.hpp"
#include "GlimScene/Placement/CharacterLook.hpp"
#include "GlimScene/Placement/OfficeHair.hpp"
#include "GlimSceneGraph/Nodes/TileMapNode.hpp"

#include <QImage>

#include <cassert>
#include <cmath>
#include <limits>

namespace glim::scene {

namespace {

// Floor, then accent, then flat props, all below zero so that standing props with a positive z,
// taken from their anchor's y, come above.
constexpr double staticFloorZ = -100;
constexpr double workspaceAccentZ = -99;
constexpr double flatPropZ = -50;

}  // namespace

std::shared_ptr<OfficeScene> OfficeScene::make(std::shared_ptr<art::SheetLoader> loader,
                                               art::ArtManifest manifest, OfficeLayout layout,
                                               double escalationSeconds) {
    auto scene = std::make_shared<OfficeScene>(PassKey{}, std::move(loader), std::move(manifest),
                                               std::move(layout), escalationSeconds);
    scene->buildStaticNodes();
    scene->setPaused(true);
    return scene;
}

// The base class is initialised before the members, so it reads layout.roomSize before layout is
// moved from.
OfficeScene::OfficeScene(PassKey, std::shared_ptr<art::SheetLoader> loader, art::ArtManifest manifest,
                         OfficeLayout layout, double escalationSeconds)
    : sg::Scene({layout.roomSize.width, layout.roomSize.height}),
      loader_(std::move(loader)),
      manifest_(std::move(manifest)),
      layout_(std::move(layout)),
      escalationSeconds_(escalationSeconds) {
    setBackgroundColour(sg::Colour::black());
    motionClock_ = [this] { return time(); };
}

void OfficeScene::checkThread() const {
    // With NDEBUG defined the assert is gone and a call from another thread goes unnoticed.
    assert(std::this_thread::get_id() == thread_ && "the office scene belongs to the thread that made it");
}

double OfficeScene::now() const {
    return motionClock_ ? motionClock_() : time();
}

sg::Point OfficeScene::scenePoint(LayoutPoint point) const {
    return {point.x, layout_.roomSize.height - point.y};
}

const std::optional<std::string>& OfficeScene::hairOf(const Agent& agent) {
    static const std::optional<std::string> unreported;
    const auto& provider = agent.telemetry ? agent.telemetry->provider : unreported;
    const auto& model = agent.telemetry ? agent.telemetry->model : unreported;
    // The key is provider and model alone, so agents that agree in both get the same hair; an
    // agent without telemetry shares the entry of one that reports neither.
    if (const auto known = hairCache_.find(std::tie(provider, model)); known != hairCache_.end()) {
        return known->second;
    }
    return hairCache_.emplace(HairKey{provider, model}, officeHair(agent, manifest_)).first->second;
}

void OfficeScene::buildStaticNodes() {
    std::map<std::string, double> widths;
    for (const auto& [name, prop] : manifest_.props) {
        widths[name] = static_cast<double>(prop.size.width);
    }
    // Checked before the first node is added: a prop that blocks a walking lane stops the build.
    if (auto blockers = layout_.walkLaneBlockers(widths); !blockers.empty()) {
        throw OfficeLayoutError(std::move(blockers));
    }
    buildFloor(art::tileSets::makeTileSet(manifest_, *loader_));
    buildFurniture();
    buildAmbience();
}

void OfficeScene::buildFloor(const sg::TileSet& tileSet) {
    // The max keeps a tile size of 0 from dividing by zero. A part tile at the edge is dropped:
    // 250 by 16 gives 15.
    const int columns = static_cast<int>(layout_.roomSize.width) / std::max(layout_.tileSize, 1);
    const int rows = static_cast<int>(layout_.roomSize.height) / std::max(layout_.tileSize, 1);
    const sg::Size tile{static_cast<double>(layout_.tileSize), static_cast<double>(layout_.tileSize)};
    const auto map = [&](const char* name, double z) {
        auto node = std::make_shared<sg::TileMapNode>(tileSet, columns, rows, tile);
        node->setName(name);
        node->setAnchorPoint({0, 0});
        node->setZPosition(z);
        return node;
    };
    // The z of the divider is its lower edge. With 16-unit tiles and an upper row of 7 it is 112,
    // so a standing prop anchored at y 100 without bias comes behind it and one at 120 in front.
    const double dividerZ = layout_.tileSize * layout_.dividerRows.upper;
    auto floor = map("tiles", staticFloorZ);
    auto divider = map("tiles/divider", dividerZ);
    auto southWall = map("tiles/south-wall", layout_.tileSize * 15.0);
    auto dividerAccent = map("tiles/east-wall-accent-divider", dividerZ + 1);
    auto workspaceAccent = map("tiles/east-wall-accent-workspace", workspaceAccentZ);

    const auto put = [&](sg::TileMapNode& target, const std::string& name, int column, int row) {
        const auto* group = tileSet.group(name);
        if (group == nullptr) {
            throw art::ArtError::unknownTile(name);
        }
        // The tile map counts rows from the bottom: of 15 rows, layout row 0 goes to 14.
        target.setTileGroup(group, column, rows - 1 - row);
    };
    const auto putFloor = [&](int column, int row) {
        const auto tile = layout_.floorTile(column, row);
        if (!tile) {
            throw art::ArtError::unknownTile("floor at " + std::to_string(column) + "," +
                                             std::to_string(row));
        }
        put(*floor, *tile, column, row);
    };
    const int wall = layout_.diningWallColumn;
    for (int c = 0; c < columns; ++c) {
        for (int k = rows - 1; k >= 0; --k) {
            const auto third = std::to_string(c % 3);
            // The tests are ordered: divider rows come first, so the wall column inside them is
            // handled here. Its rows after the first get no divider tile, as the vertical wall
            // laid at the end covers them.
            if (layout_.dividerRows.contains(k)) {
                const bool first = k == layout_.dividerRows.lower;
                if (c < wall) {
                    put(*divider, (first ? "wall/white-upper-" : "wall/white-lower-") + third, c, k);
                } else if (c == wall && first) {
                    put(*divider, "wall/dining-cap-near", c, k);
                } else if (c != wall) {
                    put(*divider, first ? "wall/dining-cap" : "wall/dining-face", c, k);
                }
                // The walls on maps of their own get floor beneath them in the same cell; the top
                // wall rows further down go into the floor map itself and so have none.
                putFloor(c, k);
            } else if (layout_.workspaceRows.contains(k) && c == wall) {
                putFloor(c, k);
            } else if (c <= 8 && (k == 13 || k == 14)) {
                if (k == 13) {
                    put(*southWall,
                        c == 0   ? "wall/south-cap-west"
                        : c == 8 ? "wall/south-cap-east"
                                 : "wall/south-cap",
                        c, k);
                } else {
                    put(*southWall, c == 0 ? "wall/south-face-west" : "wall/south-face", c, k);
                }
                putFloor(c, k);
            } else if (k < layout_.wallRows) {
                put(*floor, (k == 0 ? "wall/white-upper-" : "wall/white-lower-") + third, c, k);
            } else {
                putFloor(c, k);
            }
        }
    }
    addChild(floor);
    addChild(divider);
    addChild(southWall);
    // The vertical wall is split over two maps by depth. With divider rows 5 and 6 and a workspace
    // ending before row 13, rows 5 and 6 go to the map in front of the divider and 7 to 12 to the
    // one just above the floor.
    for (int k = layout_.dividerRows.lower; k < layout_.workspaceRows.upper && wall < columns; ++k) {
        const std::string name =
            k == layout_.dividerRows.lower ? "wall/dining-vertical-cap" : "wall/dining-vertical";
        put(k < layout_.dividerRows.upper ? *dividerAccent : *workspaceAccent, name, wall, k);
    }
    addChild(dividerAccent);
    addChild(workspaceAccent);
}

void OfficeScene::buildFurniture() {
    for (const auto& prop : layout_.furniture) {
        std::shared_ptr<sg::SpriteNode> node;
        if (prop.prop == "office/door") {
            doorShutTexture_ = firstFrame("door/shut", std::nullopt);
            node = std::make_shared<sg::SpriteNode>(doorShutTexture_);
            node->setName("door");
            node->setZPosition(prop.anchor.y + prop.zBias);
            doorNode_ = node;
        } else {
            node = std::make_shared<sg::SpriteNode>(loader_->propTexture(prop.prop));
            node->setName("prop/" + prop.prop);
            node->setZPosition(prop.flat ? flatPropZ : prop.anchor.y + prop.zBias);
            if (prop.flipped) {
                node->setXScale(-1);
            }
        }
        // The anchor is the middle of the bottom edge, so the position is the prop's foot and
        // mirroring turns it on the spot.
        node->setAnchorPoint({0.5, 0});
        node->setPosition(scenePoint(prop.anchor));
        addChild(node);
    }
}

void OfficeScene::buildAmbience() {
    for (const auto& placement : ambience::placements(layout_)) {
        const auto& frames = ambience::frames(placement.kind);
        const auto& textures = ambientTextures(placement.kind);
        if (textures.empty()) {
            continue;
        }
        auto node = std::make_shared<sg::SpriteNode>(textures.front());
        node->setAnchorPoint({0, 0});
        // origin is the top left corner but the node hangs on its bottom left one, so the height
        // is added before the flip: origin y 30 and height 12 in a room of 240 give 198.
        node->setPosition(
            {placement.origin.x, layout_.roomSize.height - (placement.origin.y + frames.height)});
        node->setZPosition(placement.depth);
        node->setName("ambient/" + std::string(toString(placement.kind)) + "/" + placement.prop);
        addChild(node);
        runPhasedLoop(textures, *node, frames.interval, placement.phase);
    }
}

const std::vector<sg::Texture>& OfficeScene::ambientTextures(AmbienceKind kind) {
    if (const auto cached = ambientTextureCache_.find(kind); cached != ambientTextureCache_.end()) {
        return cached->second;
    }
    const auto& frames = ambience::frames(kind);
    std::vector<sg::Texture> textures;
    std::optional<sg::Texture> blank;
    for (std::size_t index = 0; index < frames.pixels.size(); ++index) {
        if (frames.isBlank(index)) {
            if (!blank) {
                blank = sg::Texture::fromRgba(frames.pixels[index], frames.width, frames.height);
            }
            textures.push_back(*blank);
            continue;
        }
        const auto bytes = frames.premultiplied(index);
        const QImage image(bytes.data(), frames.width, frames.height, frames.width * 4,
                           QImage::Format_RGBA8888_Premultiplied);
        // QImage merely wraps the buffer, which dies with this pass of the loop, so the texture is
        // made from a deep copy.
        textures.push_back(sg::Texture::fromImage(image.copy()));
    }
    return ambientTextureCache_.emplace(kind, std::move(textures)).first->second;
}

void OfficeScene::runPhasedLoop(const std::vector<sg::Texture>& textures, sg::Node& node, double timePerFrame,
                                double phase) {
    const auto n = static_cast<int>(textures.size());
    int index = 0;
    double firstWait = 0;
    if (n > 0 && timePerFrame > 0) {
        // Taking the phase from the running clock lets a loop started late join in where it would
        // have been. The max keeps a time before zero out of loopFrame.
        const double t = std::max(phase + now(), 0.0);
        const auto frame = motion::loopFrame(n, timePerFrame, t, 0);
        index = frame.frame;
        firstWait = frame.untilNext;
    }
    if (n == 0) {
        return;
    }
    std::vector<sg::Texture> loop;
    loop.reserve(textures.size());
    // Starts one past the current frame, which is shown for the rest of its time first. At frame 2
    // of 4 with 0.1 s left, 2 stays for 0.1 s and then 3, 0, 1, 2 repeat.
    for (int i = 1; i <= n; ++i) {
        loop.push_back(textures[static_cast<std::size_t>((index + i) % n)]);
    }
    node.run(sg::Action::sequence({sg::Action::setTexture(textures[static_cast<std::size_t>(index)], false),
                                   sg::Action::wait(firstWait),
                                   sg::Action::repeatForever(
                                       sg::Action::animate(std::move(loop), timePerFrame, false, false))}),
             "motion/texture");
}

const std::vector<sg::Texture>& OfficeScene::animationFrames(const std::string& animation,
                                                             const std::optional<std::string>& hair) {
    auto key = std::pair{animation, hair};
    if (const auto cached = animationCache_.find(key); cached != animationCache_.end()) {
        return cached->second;
    }
    // The loader runs before emplace, so if it throws nothing is cached and the next call tries
    // again.
    return animationCache_.emplace(std::move(key), loader_->animationTextures(animation, hair)).first->second;
}

sg::Texture OfficeScene::firstFrame(const std::string& animation, const std::optional<std::string>& hair) {
    const auto& textures = animationFrames(animation, hair);
    if (textures.empty()) {
        throw art::ArtError::unknownAnimation(animation);
    }
    return textures.front();
}

sg::Texture OfficeScene::clipTexture(const SpriteVariantID& variant, const std::string& clip,
                                     const std::optional<std::string>& hair) {
    const auto& frames = *variantClip(variant, clip, hair);
    if (frames.textures.empty()) {
        throw art::ArtError::unknownAnimation(frames.name);
    }
    return frames.textures.front();
}

double OfficeScene::framesPerSecond(const std::string& animation) const {
    const auto found = manifest_.animations.find(animation);
    if (found == manifest_.animations.end() || !found->second.fps || !std::isfinite(*found->second.fps)) {
        return motion::defaultFramesPerSecond;
    }
    return *found->second.fps;
}

int OfficeScene::integerScale(double viewWidth, double viewHeight, double roomWidth, double roomHeight) {
    // Written as a negated test so that a NaN size ends up here too.
    if (!(roomWidth > 0) || !(roomHeight > 0)) {
        return 1;
    }
    // A view of 1000 by 700 and a room of 320 by 240 give 3.125 and about 2.92, and the smaller
    // rounds down to 2.
    const double ratio = std::floor(std::min(viewWidth / roomWidth, viewHeight / roomHeight));
    if (!std::isfinite(ratio) || ratio < 1) {
        return 1;
    }
    constexpr double largest = std::numeric_limits<int>::max();
    // Casting a double beyond the int range is undefined, hence the cap.
    return ratio >= largest ? std::numeric_limits<int>::max() : static_cast<int>(ratio);
}

std::optional<FloorPatch> OfficeScene::floorPatch(const SessionID& session, double left, double right,
                                                  double up, double down) const {
    checkThread();
    const auto found = placedFeet_.find(session);
    // A session without placed feet, or a bound that is infinite or NaN, gives none instead of
    // reaching the layout.
    if (found == placedFeet_.end() || !std::isfinite(left) || !std::isfinite(right) || !std::isfinite(up) ||
        !std::isfinite(down)) {
        return std::nullopt;
    }
    return layout_.floorPatch(found->second, left, right, up, down);
}

}  // namespace glim::scene
