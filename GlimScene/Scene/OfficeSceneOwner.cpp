/*
 * Puts the owner's figure into the scene, marks the owner's status and moves the door in time with
 * the walks. buildOwner places the figure and picks one of three ways to bring it to its target: a
 * walk, a jump, or standing there at once. It keeps the running walk in ownerWalk_ and the last
 * target in previousOwnerPosition_, so a later build can carry on a walk or tell that the target
 * has changed. The door works separately: doorWalks gathers the walks and runDoor turns their door
 * times into one sequence of actions.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimScene/Ambience/OfficeAmbience.hpp"
#include "GlimScene/Scene/DoorPlan.hpp"
#include "GlimScene/Scene/OwnerStatusTell.hpp"
#include "GlimSceneGraph/Nodes/RoundedRectNode.hpp"

#include <algorithm>
#include <cmath>

namespace glim::scene {

namespace {

// Lower than tellZ, so the status tag stays bright above the dimming layer when the status is off.
constexpr double dimZ = 1000;
constexpr double tellZ = 1010;

// The label in the pixel font inside a dark rounded plate, every edge on a whole room pixel.
std::shared_ptr<sg::Node> makeTagNode(const sg::Texture& text, sg::Colour colour) {
    auto label = std::make_shared<sg::SpriteNode>(text);
    const auto size = label->size();
    // Rounding down keeps odd sizes off half pixels: a 15 × 5 label gets the corner (-8, -3), and
    // its plate then starts at (-11, -5) and measures 21 × 9.
    const sg::Point corner{-std::floor(size.width / 2), -std::floor(size.height / 2)};
    label->setAnchorPoint({0, 0});
    label->setPosition(corner);
    auto plate = std::make_shared<sg::RoundedRectNode>(
        sg::Rect{{corner.x - 3, corner.y - 2}, {size.width + 6, size.height + 4}}, 1.5);
    plate->setFillColour(sg::Colour::rgb(20, 18, 16, 0.88));
    plate->setStrokeColour({colour.red, colour.green, colour.blue, 0.53});
    plate->setLineWidth(0.5);
    auto tag = std::make_shared<sg::Node>();
    tag->addChild(plate);
    tag->addChild(label);
    return tag;
}

}  // namespace

// Returns true when the owner has been left with something moving: a walk, a jump, or a loop of at
// least two frames. An absent owner returns false.
bool OfficeScene::buildOwner(const Presentation& presentation, bool appliedBefore) {
    const auto& placement = presentation.owner;
    const auto& variant = placement.variant;
    // The standing picture also sets the size of the clear sprites used for an absent owner and
    // for the empty chair.
    const auto size = clipTexture(variant, "idle/south", std::nullopt).size();
    auto posture = placement.posture;
    if (posture == OwnerPosture::attending &&
        std::any_of(activeWalks_.begin(), activeWalks_.end(),
                    [&](const auto& entry) { return entry.second->destination == layout_.audienceSpot; })) {
        // While a walk is still heading for the audience spot, the visitor has not arrived, so the
        // owner goes on working until a later build finds no such walk.
        posture = OwnerPosture::working;
    }
    const bool absent = posture == OwnerPosture::absent;
    const auto target = placement.position;
    auto node = absent ? std::make_shared<sg::SpriteNode>(sg::Colour::clear(), size)
                       : std::make_shared<sg::SpriteNode>(
                             clipTexture(variant, std::string(clip(posture)), std::nullopt));

    SharedWalk walk;
    if (movement_ == Movement::walk && !absent) {
        const auto newPlace = layout_.ownerPlace(target);
        if (ownerWalk_ && ownerWalk_->destination == target) {
            // The same walk object is kept, so its progress survives the rebuild and the new node
            // starts where the old one had got to.
            walk = ownerWalk_;
        } else if (ownerWalk_) {
            // The target changed during the walk. It can be rerouted only if the walk began at a
            // known owner place and the new target is one too; otherwise walk stays empty and the
            // owner stands at the target at once.
            const auto* origin = std::get_if<OwnerPlace>(&ownerWalk_->origin);
            if (origin != nullptr && newPlace) {
                walk =
                    walks::rebuildWalk(layout_, *ownerWalk_, layout_.ownerRoute(*origin, *newPlace), target);
            }
        } else if (appliedBefore && previousOwnerPosition_ && *previousOwnerPosition_ != target && newPlace) {
            if (const auto oldPlace = layout_.ownerPlace(*previousOwnerPosition_)) {
                auto steps =
                    motion::walkSteps(layout_.ownerRoute(*oldPlace, *newPlace), *previousOwnerPosition_);
                // A route without steps needs no walk, and the figure is simply placed at the
                // target.
                if (!steps.empty()) {
                    walk = std::make_shared<ActiveWalk>(ActiveWalk{*oldPlace,
                                                                   {*previousOwnerPosition_},
                                                                   *previousOwnerPosition_,
                                                                   target,
                                                                   std::move(steps),
                                                                   std::nullopt,
                                                                   0});
                }
            }
        }
    }
    // Assigned even when empty, so an absent owner or a movement mode other than walking also
    // drops the earlier walk.
    ownerWalk_ = walk;

    const auto at = walk ? walk->position() : target;
    node->setAnchorPoint({0.5, 0});
    node->setPosition(scenePoint(at));
    // Depth follows the layout's y, so figures further down the room cover those behind them. The
    // extra 1 puts the owner in front of things at the same y.
    node->setZPosition(at.y + 1);
    if (!absent) {
        node->setName("owner");
    }
    addChild(node);
    ownerNode_ = node;

    // The empty desk chair answers as the owner while the owner is, or is bound, elsewhere.
    if (!absent && (at != layout_.ownerAnchor || target != layout_.ownerAnchor)) {
        // Comparing both the present position and the target keeps the chair covered from the
        // first step away until the walk back has ended and the scene is built again.
        ownerSeatNode_ = std::make_shared<sg::SpriteNode>(sg::Colour::clear(), size);
        ownerSeatNode_->setAnchorPoint({0.5, 0});
        ownerSeatNode_->setPosition(scenePoint(layout_.ownerAnchor));
        ownerSeatNode_->setZPosition(layout_.ownerAnchor.y + 1);
        addChild(ownerSeatNode_);
    }
    if (absent) {
        // Forgetting the position makes the next appearance an arrival: in jump mode it becomes a
        // drop from above, and in walk mode no walk is started from the old place.
        previousOwnerPosition_.reset();
        return false;
    }

    std::vector<sg::Texture> motionFrames;
    double timePerFrame = 1 / motion::defaultFramesPerSecond;
    if (posture == OwnerPosture::working || posture == OwnerPosture::exercising) {
        const auto name =
            variant.rawValue + (posture == OwnerPosture::working ? "/motion/typing" : "/motion/lift");
        motionFrames = animationFrames(name, std::nullopt);
        timePerFrame = ambience::onSteamBeat(1 / std::max(framesPerSecond(name), 0.001));
    }
    // A single frame is no animation. Clearing it makes startMotion do nothing and lets the final
    // return report false.
    if (motionFrames.size() < 2) {
        motionFrames.clear();
    }
    // The actions that hold these callbacks belong to the node, so strong pointers here would keep
    // the node and scene alive in a cycle.
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    std::weak_ptr<sg::SpriteNode> weakNode = node;
    const auto startMotion = [weakScene, weakNode, motionFrames, timePerFrame] {
        const auto scene = weakScene.lock();
        const auto held = weakNode.lock();
        if (scene && held && !motionFrames.empty()) {
            scene->runPhasedLoop(motionFrames, *held, timePerFrame,
                                 ambience::wholeFrames(motion::phaseOffset("owner/body"), timePerFrame));
        }
    };
    // A first build never jumps. Later, an empty origin means the owner was absent, while a
    // changed position gives a jump from the old place to the new one; an unchanged one gives
    // none.
    std::optional<JumpOrigin> jump;
    if (movement_ == Movement::jump && appliedBefore) {
        if (!previousOwnerPosition_) {
            jump = JumpOrigin{};
        } else if (*previousOwnerPosition_ != target) {
            jump = JumpOrigin{*previousOwnerPosition_};
        }
    }
    // Stores the target, not the point reached so far, so the next build compares target with
    // target even in the middle of a walk.
    previousOwnerPosition_ = target;

    if (walk) {
        // Taken before the walk begins, because the walking frames replace the node's texture. The
        // completion restores it along with the exact point and the depth of y + 1, which
        // stepUpdate sets without the extra 1.
        const auto finalTexture = node->texture();
        const auto finalPoint = scenePoint(target);
        runWalk(std::nullopt, node, walk, variant, std::nullopt,
                [weakScene, weakNode, finalTexture, finalPoint, depth = target.y + 1, startMotion] {
                    const auto scene = weakScene.lock();
                    const auto held = weakNode.lock();
                    if (!scene || !held) {
                        return;
                    }
                    scene->ownerWalk_.reset();
                    held->setTexture(finalTexture);
                    held->setPosition(finalPoint);
                    held->setZPosition(depth);
                    startMotion();
                });
        return true;
    }
    if (jump) {
        const auto finalPoint = scenePoint(target);
        // The bias of 1 gives the landing the same depth as the placed node, target.y + 1.
        runJump(node, *jump, target, 1, [weakNode, finalPoint, startMotion] {
            if (const auto held = weakNode.lock()) {
                held->setPosition(finalPoint);
            }
            startMotion();
        });
        return true;
    }
    startMotion();
    return !motionFrames.empty();
}

// Available adds nothing, busy and away add the tag, and off adds the tag and a dark layer over
// the whole room.
void OfficeScene::buildOwnerStatus(OwnerStatus status) {
    if (const auto text = ownerStatusTellText(status)) {
        const auto colour = ownerStatusTellColour(status);
        auto tell = makeTagNode(labelTexture(std::string(*text), 1, colour, std::nullopt), colour);
        tell->setPosition(scenePoint({layout_.ownerAnchor.x, layout_.ownerAnchor.y + 20}));
        tell->setZPosition(tellZ);
        tell->setName("owner/status-tell");
        addChild(tell);
        ownerStatusTellNode_ = tell;
    }
    if (status == OwnerStatus::off) {
        auto dim = std::make_shared<sg::SpriteNode>(
            sg::Colour::rgb(0, 0, 0, 0.45), sg::Size{layout_.roomSize.width, layout_.roomSize.height});
        dim->setAnchorPoint({0, 0});
        dim->setPosition({0, 0});
        dim->setZPosition(dimZ);
        dim->setName("owner/status-dim");
        addChild(dim);
        ownerStatusDimNode_ = dim;
    }
}

// The owner's own walk is not included; it is created without a door window.
std::vector<SharedWalk> OfficeScene::doorWalks() const {
    std::vector<SharedWalk> walks;
    for (const auto* table : {&activeWalks_, &watchDeliveries_}) {
        for (const auto& [session, walk] : *table) {
            walks.push_back(walk);
        }
    }
    return walks;
}

void OfficeScene::runDoor(const std::vector<SharedWalk>& walks) {
    if (!doorNode_ || walks.empty()) {
        return;
    }
    const auto& frames = animationFrames("door/open", std::nullopt);
    if (frames.empty()) {
        return;
    }
    const double timePerFrame = 1 / std::max(framesPerSecond("door/open"), 0.001);
    // Also the time closing takes, since it plays the same frames backwards. Four frames at 8 per
    // second give 0.5 seconds.
    const double openDuration = timePerFrame * static_cast<double>(frames.size());
    const auto intervals = doorIntervals(walks, openDuration);
    if (intervals.empty()) {
        return;
    }
    std::vector<sg::Texture> closing(frames.rbegin(), frames.rend());
    std::weak_ptr<sg::SpriteNode> weakDoor = doorNode_;
    const auto open = frames.back();
    std::vector<sg::Action> plan;
    double t = 0;
    // t is the time the plan has covered so far. With an opening of 0.5, the interval (2, 5)
    // becomes: wait 2, open until 2.5, wait 2.5, close until 5.5.
    for (const auto& [start, end] : intervals) {
        if (start > t) {
            plan.push_back(sg::Action::wait(start - t));
            plan.push_back(sg::Action::animate(frames, timePerFrame, false, false));
            t = start + openDuration;
        } else {
            // There is no time left to play the opening, so the door shows its last frame at once.
            // The interval (0, 3) holds it open for 3 seconds and closes by 3.5.
            plan.push_back(sg::Action::run([weakDoor, open] {
                if (const auto door = weakDoor.lock()) {
                    door->setTexture(open);
                }
            }));
        }
        if (end > t) {
            plan.push_back(sg::Action::wait(end - t));
            t = end;
        }
        plan.push_back(sg::Action::animate(closing, timePerFrame, false, false));
        t += openDuration;
    }
    doorNode_->run(sg::Action::sequence(std::move(plan)), "motion/door");
}

}  // namespace glim::scene
