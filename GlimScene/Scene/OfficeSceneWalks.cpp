/*
 * Moves figures through the room, either pixel by pixel along a walk or in a jump between two
 * places. runWalk works out from the elapsed time which steps are due and hands the latest to
 * stepUpdate, which places the node and records the progress in the shared ActiveWalk. Because
 * that object outlives the node, a rebuilt scene can call runWalk again and go on from the same
 * step. Both kinds of movement end by calling the completion given by the caller, provided the
 * scene still exists.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include <cmath>

namespace glim::scene {

// Loads one clip for each direction still ahead, starting from the walk's progress. Facings of
// east, east, north, east load two clips. Loading them before the action starts means a missing
// picture shows up here and not in mid-walk.
std::map<WalkDirection, OfficeScene::SharedClip> OfficeScene::walkingFrames(
    const ActiveWalk& walk, const SpriteVariantID& variant, const std::optional<std::string>& hair) {
    std::map<WalkDirection, SharedClip> frames;
    std::optional<WalkDirection> previous;
    for (auto step = walk.steps.begin() + walk.progress; step != walk.steps.end(); ++step) {
        if (step->facing == previous || frames.contains(step->facing)) {
            previous = step->facing;
            continue;
        }
        previous = step->facing;
        frames.emplace(step->facing,
                       variantClip(variant, "walk/" + std::string(toString(step->facing)), hair));
    }
    return frames;
}

// One timed action takes every step whose moment has come on each tick, so the walker stands
// where a wait-per-pixel sequence would have put it, at any tick and any speed, and the walking
// frames run from the moment of each turn.
void OfficeScene::runWalk(const std::optional<SessionID>& session, const std::shared_ptr<sg::Node>& node,
                          const SharedWalk& walk, const SpriteVariantID& variant,
                          const std::optional<std::string>& hair, std::function<void()> completion) {
    // Fixed for the life of the action, while walk->progress moves on. Indexes inside the action
    // count from here.
    const int first = walk->progress;
    const int remaining = walk->remainingSteps();
    if (remaining <= 0) {
        // Runs before runWalk returns, so callers must have set up whatever the completion changes
        // beforehand.
        completion();
        return;
    }
    auto frames = walkingFrames(*walk, variant, hair);
    const double duration = remaining * motion::walkStepDuration;
    struct Progress {
        int applied = 0;
        int turnedAt = -1;  // the step of the last change of facing
        bool done = false;
    };
    // Shared state lets the callback change its counters although the lambda itself is not
    // mutable.
    auto state = std::make_shared<Progress>();
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    node->run(
        sg::Action::custom(
            duration,
            [weakScene, walk, session, first, remaining, duration, state, frames = std::move(frames),
             completion = std::move(completion)](sg::Node& walker, double elapsed) {
                const auto scene = weakScene.lock();
                // Once done is set, further ticks do nothing, so the completion cannot run twice.
                if (!scene || state->done) {
                    return;
                }
                // The first step is due at time 0, hence the 1 added. After 2.5 step durations,
                // floor(2.5) + 1 makes three steps due. The tiny addend stops a time that rounds
                // just below a whole multiple from losing a step.
                const double stepsDue = std::floor(elapsed / motion::walkStepDuration + 1e-9) + 1;
                const int due =
                    elapsed >= duration ? remaining : static_cast<int>(std::min<double>(stepsDue, remaining));
                // A slow tick can cover several steps, so each is checked for a turn. If steps 2,
                // 3 and 4 fall due together and the facing changes at 3, turnedAt becomes 3
                // although the walker goes straight to 4.
                for (int index = state->applied; index < due; ++index) {
                    const auto& step = walk->steps[static_cast<std::size_t>(first + index)];
                    const auto& before =
                        walk->steps[static_cast<std::size_t>(first + std::max(index - 1, 0))];
                    if (index == 0 || step.facing != before.facing) {
                        state->turnedAt = index;
                    }
                }
                if (due > state->applied) {
                    // Only the last due step is applied; the ones between are passed over without
                    // being drawn. The final argument is the number of steps taken over the whole
                    // walk, not just in this action.
                    state->applied = due;
                    scene->stepUpdate(walker, *walk, session,
                                      walk->steps[static_cast<std::size_t>(first + due - 1)], first + due);
                }
                if (state->turnedAt >= 0) {
                    const auto& facing =
                        walk->steps[static_cast<std::size_t>(first + state->applied - 1)].facing;
                    const auto found = frames.find(facing);
                    // A node that is not a sprite still moves, but has no texture to change.
                    auto* sprite = dynamic_cast<sg::SpriteNode*>(&walker);
                    if (found != frames.end() && !found->second->textures.empty() && sprite != nullptr) {
                        const auto& textures = found->second->textures;
                        const double timePerFrame = found->second->timePerFrame;
                        // Step n falls due at n step durations, so this is the time since the
                        // turn, and the new direction's clip starts from its beginning.
                        const double since = elapsed - state->turnedAt * motion::walkStepDuration;
                        const auto frame =
                            motion::loopFrame(static_cast<int>(textures.size()), timePerFrame, since, 0);
                        sprite->setTexture(textures[static_cast<std::size_t>(frame.frame)]);
                    }
                }
                if (elapsed >= duration) {
                    state->done = true;
                    completion();
                }
            },
            motion::walkStepDuration),
        "motion/walk");
}

// Called without a session for the owner and for letter carriers, so their steps leave the
// sessions' anchors and markers alone.
void OfficeScene::stepUpdate(sg::Node& node, ActiveWalk& walk, const std::optional<SessionID>& session,
                             const WalkStep& step, int progress) {
    checkThread();
    const auto point = scenePoint(step.position);
    node.setPosition(point);
    node.setZPosition(step.position.y);
    // This is what lets a rebuild find the walker's present position and remaining steps.
    walk.progress = progress;
    if (session) {
        bodyAnchors_[*session] = {point, step.position.y};
        placeMarker(*session, point, step.position.y);
    }
}

// With a starting point the figure rises there through the jump heights and comes down at the
// destination through the same heights in reverse. Heights of 4 and 10, for example, would give
// +4, +10, then +10, +4. Without one it only comes down, starting at the last height.
void OfficeScene::runJump(const std::shared_ptr<sg::Node>& node, const JumpOrigin& origin,
                          LayoutPoint destination, double zBias, std::function<void()> completion) {
    std::weak_ptr<sg::Node> weakNode = node;
    const auto place = [weakNode](sg::Point point, double z) {
        return sg::Action::run([weakNode, point, z] {
            if (const auto held = weakNode.lock()) {
                held->setPosition(point);
                held->setZPosition(z);
            }
        });
    };
    std::vector<sg::Action> actions;
    // Layout y runs down from the top and scene y runs up, so points are turned over with height -
    // y.
    const double height = layout_.roomSize.height;
    const double depth = destination.y + zBias;
    if (origin.from) {
        const auto from = *origin.from;
        node->setPosition({from.x, height - from.y});
        node->setZPosition(from.y);
        for (const int rise : motion::jumpHeights) {
            actions.push_back(place({from.x, height - from.y + rise}, from.y));
            actions.push_back(sg::Action::wait(motion::jumpFrameDuration));
        }
    } else {
        node->setPosition({destination.x, height - destination.y + motion::jumpHeights.back()});
        node->setZPosition(depth);
    }
    // The fall ends at the first height in the list, so setting the exact resting point is left to
    // the completion, as buildOwner does.
    for (auto rise = motion::jumpHeights.rbegin(); rise != motion::jumpHeights.rend(); ++rise) {
        actions.push_back(place({destination.x, height - destination.y + *rise}, depth));
        actions.push_back(sg::Action::wait(motion::jumpFrameDuration));
    }
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    actions.push_back(sg::Action::run([weakScene, completion = std::move(completion)] {
        if (weakScene.lock()) {
            completion();
        }
    }));
    node->run(sg::Action::sequence(std::move(actions)), "motion/jump");
}

void OfficeScene::playTourMotion(const SessionID& session, double seconds) {
    checkThread();
    // Written as a negation so that NaN is turned away as well as zero and negative times.
    if (!(seconds > 0)) {
        return;
    }
    const auto body = std::find_if(sessionHitNodes_.begin(), sessionHitNodes_.end(),
                                   [&](const SessionNode& entry) { return entry.second == session; });
    if (body == sessionHitNodes_.end()) {
        return;
    }
    if (auto* walk = body->first->action("motion/walk")) {
        // Only ever speeds up. A walk of 6 seconds asked to take 2 runs at speed 3; asked to take
        // 10 it would get 0.6 and is held at 1.
        walk->setSpeed(std::max(walk->duration() / seconds, 1.0));
    }
}

}  // namespace glim::scene
