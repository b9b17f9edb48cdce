/*
 * Builds the callbacks that run when a walk or jump ends. Textures, points and phases are worked
 * out in advance and copied in, while scene and nodes are held weakly, since a later apply may
 * have replaced them. Each callback does nothing once the scene is gone; otherwise it erases the
 * session's walk before it settles, removes or fades the body.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimScene/Scene/ClipNames.hpp"

namespace glim::scene {

// Prepares the change from moving to settled: final picture and place, then the loops that
// buildCharacters() starts at once for a settled character. arrivalDelay is the time in seconds
// until the callback is due.
std::function<void()> OfficeScene::arrivalCompletion(const SpritePlacement& placement,
                                                     const std::shared_ptr<sg::SpriteNode>& body,
                                                     const std::shared_ptr<sg::SpriteNode>& badge,
                                                     const BadgeTiming& timing, bool notify,
                                                     double arrivalDelay) {
    const auto finalTexture = clipTexture(placement.variant, placement.frame, placement.hair);
    const auto finalPoint = scenePoint(placement.position);
    const double depth = placement.position.y + placement.zBias;
    std::optional<sg::Texture> attention;
    if (placement.posture == Posture::audience) {
        attention = clipTexture({"owner"}, "attend/east", std::nullopt);
    }
    const bool deskBob = placement.posture == Posture::deskWork && !placement.badge;
    const auto text = placement.session.description();
    const double bodyPhase = motion::phaseOffset(text + "/body");
    const auto blink = blinkTextures(placement, finalTexture);
    std::vector<sg::Texture> chill;
    if (placement.posture == Posture::chillIdle) {
        if (const auto loop = loopClipName(placement.frame)) {
            chill = variantClip(placement.variant, *loop, placement.hair)->textures;
        }
    }
    const double sessionPhase = motion::phaseOffset(placement.session);
    struct BadgePlan {
        bool bob = false;
        double step = 0;
        std::optional<double> escalateAfter;
    } plan;
    if (!timing.noRequest) {
        plan.bob = true;
        plan.step = timing.step;
        if (!timing.noEscalation) {
            // The countdown began before the movement did. With 10 seconds left and a walk of 3,
            // escalation follows 7 seconds after arrival; with 2 left the result is -1, and the
            // badge bobs at the step of 0.1 from the moment it appears.
            const double remaining = timing.secondsLeft - arrivalDelay;
            if (remaining <= 0) {
                plan.step = 0.1;
            } else {
                plan.escalateAfter = remaining;
            }
        }
    }
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    std::weak_ptr<sg::SpriteNode> weakBody = body;
    std::weak_ptr<sg::SpriteNode> weakBadge = badge;
    // The session is copied by itself because placement is a reference that may be gone by then.
    // Members are reached through the locked scene, so no bare this is captured.
    return [=, session = placement.session] {
        const auto scene = weakScene.lock();
        if (!scene) {
            return;
        }
        scene->checkThread();
        // Has no effect after a jump, which has no entry here.
        scene->activeWalks_.erase(session);
        const auto held = weakBody.lock();
        if (held) {
            // The running texture action has to stop first, or its next frame would replace the
            // final picture.
            held->removeAction("motion/texture");
            held->setTexture(finalTexture);
            held->setPosition(finalPoint);
            held->setZPosition(depth);
        }
        // Uses the scene's present owner node, which may be newer than this callback.
        if (attention && scene->ownerNode_) {
            scene->ownerNode_->removeAction("motion/texture");
            scene->ownerNode_->setTexture(*attention);
        }
        if (notify && scene->onAudienceArrival_) {
            scene->onAudienceArrival_(session);
        }
        if (held) {
            if (deskBob) {
                scene->bounce(held, finalPoint, bodyPhase, motion::typingBobStep);
            }
            if (blink) {
                scene->runPhasedLoop(blink->first, *held, motion::tickDuration, blink->second);
            }
            // A single picture has nothing to cycle through, and the list is empty unless the
            // posture is chillIdle.
            if (chill.size() > 1) {
                scene->runPhasedLoop(chill, *held, motion::chillLoopFrameDuration, sessionPhase);
            }
        }
        if (const auto sign = weakBadge.lock()) {
            sign->setHidden(false);
            if (plan.bob) {
                scene->bounce(sign, sign->position(), 0, plan.step);
            }
            if (plan.escalateAfter) {
                scene->scheduleEscalation(sign, sign->position(), *plan.escalateAfter);
            }
        }
    };
}

// Ends a walk to a slot: the body vanishes and the slot is entered in history_ as the session's
// last placement, for later decisions to start from. With the walk erased, buildWalkers() no
// longer draws the session.
std::function<void()> OfficeScene::removeDeparted(const SessionID& session, const SpritePlacement& placement,
                                                  const std::shared_ptr<sg::Node>& node) {
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    std::weak_ptr<sg::Node> weakNode = node;
    return [weakScene, weakNode, session, placement] {
        const auto scene = weakScene.lock();
        if (!scene) {
            return;
        }
        scene->activeWalks_.erase(session);
        scene->history_.placements.insert_or_assign(session, placement);
        if (const auto held = weakNode.lock()) {
            held->removeFromParent();
        }
    };
}

// Ends an overflow walk. Unlike removeDeparted(), it records no placement, and the body leaves its
// parent only after fading for 0.6 seconds.
std::function<void()> OfficeScene::fadeDeparted(const SessionID& session,
                                                const std::shared_ptr<sg::Node>& node) {
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    std::weak_ptr<sg::Node> weakNode = node;
    return [weakScene, weakNode, session] {
        const auto scene = weakScene.lock();
        if (!scene) {
            return;
        }
        scene->activeWalks_.erase(session);
        if (const auto held = weakNode.lock()) {
            held->run(sg::Action::sequence({sg::Action::fadeOut(0.6), sg::Action::removeFromParent()}),
                      "motion/fade");
        }
    };
}

}  // namespace glim::scene
