/*
 * Turns session state into looping motion and markers: badges bounce and later quicken, seated
 * characters blink, and clips play as loops or once. badgeTempo works out a badge's timing,
 * scheduleEscalation waits out the remaining delay, and then bounce replaces the calm motion with
 * the insistent one. The clip players and blinkTextures get their frames through variantClip,
 * which fills a cache on first use. The setters check the thread before touching state, and a
 * change of selection or hover ends in refreshMarkers, which matches the marker nodes to the
 * recorded body anchors.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimScene/Scene/ClipNames.hpp"

#include <cmath>

namespace glim::scene {

// Joins the six-step bounce at the point the motion clock has reached, so a rebuilt badge carries
// on in step. The clock is read once here; after that the actions keep their own time.
void OfficeScene::bounce(const std::shared_ptr<sg::Node>& node, sg::Point base, double phase, double step) {
    node->removeAction("motion/bounce");
    int index = 0;
    double firstWait = 0;
    if (step > 0) {
        // A negative sum is clamped so that the loop position is never computed for a time before
        // zero.
        const double t = std::max(phase + now(), 0.0);
        const auto frame = motion::loopFrame(6, step, t, 0);
        index = frame.frame;
        firstWait = frame.untilNext;
    }
    // Whole coordinates: a base of (12.7, 30.2) bounces from (12, 30).
    const sg::Point ground{std::floor(base.x), std::floor(base.y)};
    node->setPosition(ground);
    // The node holds this action, so a strong pointer in the closure would make the node keep
    // itself alive.
    std::weak_ptr<sg::Node> weakNode = node;
    const auto raise = [weakNode, ground](int offset) {
        return sg::Action::run([weakNode, ground, offset] {
            if (const auto held = weakNode.lock()) {
                held->setPosition({ground.x, ground.y + offset});
            }
        });
    };
    // The cycle begins one step after the current one because that step is shown first, for the
    // rest of its time. With index 4 the order is 4, then 5, 0, 1, 2, 3, 4, and the repeat goes on
    // at 5 without a jump.
    std::vector<sg::Action> cycle;
    for (int i = 1; i <= 6; ++i) {
        cycle.push_back(raise(motion::bouncePattern[static_cast<std::size_t>((index + i) % 6)]));
        cycle.push_back(sg::Action::wait(step));
    }
    node->run(sg::Action::sequence({raise(motion::bouncePattern[static_cast<std::size_t>(index)]),
                                    sg::Action::wait(firstWait),
                                    sg::Action::repeatForever(sg::Action::sequence(std::move(cycle)))}),
              "motion/bounce");
}

// Runs under its own key beside the calm bounce, which goes on until the delay ends; bounce then
// removes it and starts the faster one on the same base.
void OfficeScene::scheduleEscalation(const std::shared_ptr<sg::Node>& badge, sg::Point base, double delay) {
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    std::weak_ptr<sg::Node> weakBadge = badge;
    badge->run(sg::Action::sequence({sg::Action::wait(delay), sg::Action::run([weakScene, weakBadge, base] {
                                         const auto scene = weakScene.lock();
                                         const auto held = weakBadge.lock();
                                         if (scene && held) {
                                             scene->bounce(held, base, 0,
                                                           frameDuration(BadgeTempo::insistent));
                                         }
                                     })}),
               "motion/escalation");
}

// Only the request at the head can escalate. With an escalation time of 60 seconds, a head request
// that has waited 45 gets the calm step and 15 seconds left, and one that has waited 60 is
// insistent at once with nothing left to schedule.
OfficeScene::BadgeTiming OfficeScene::badgeTempo(const SessionID& session,
                                                 const std::map<SessionID, const PendingRequest*>& requests,
                                                 const std::optional<PendingRequest>& head, Date now) const {
    const auto found = requests.find(session);
    if (found == requests.end()) {
        return {};
    }
    const double calm = frameDuration(BadgeTempo::calm);
    // Requests behind the head stay calm however long they have waited.
    if (!head || head->id() != found->second->id()) {
        return {calm, 0, false, true};
    }
    const double waited = found->second->waitTime(now);
    if (waited >= std::max(escalationSeconds_, 0.0)) {
        return {frameDuration(BadgeTempo::insistent), 0, false, true};
    }
    const double delay = std::max(escalationSeconds_ - waited, 0.0);
    return {calm, delay, false, !(delay > 0)};
}

const OfficeScene::SharedClip& OfficeScene::variantClip(const SpriteVariantID& variant,
                                                        const std::string& clip,
                                                        const std::optional<std::string>& hair) {
    // Looks up by reference, so a hit copies no strings.
    if (const auto cached = variantClipCache_.find(std::forward_as_tuple(variant.rawValue, clip, hair));
        cached != variantClipCache_.end()) {
        return cached->second;
    }
    // The manifest names every clip there is: a variant without this one falls back at once.
    auto name = variant.rawValue + "/" + clip;
    if (!manifest_.animations.contains(name)) {
        name = fallbackClip(variant, clip);
    }
    // The floor keeps a rate of zero from dividing by zero; a rate of 8 gives 0.125 seconds a
    // frame.
    const double timePerFrame = 1 / std::max(framesPerSecond(name), 0.001);
    // Braced initialisers are evaluated left to right, so the frames are fetched by name before
    // the name is moved away.
    auto frames = std::make_shared<const ClipFrames>(
        ClipFrames{animationFrames(name, hair), std::move(name), timePerFrame});
    // Stored under the variant and clip asked for, not the fallback's name, so the next request
    // skips the fallback search too. Map references survive later insertions.
    return variantClipCache_.emplace(std::tuple{variant.rawValue, clip, hair}, std::move(frames))
        .first->second;
}

std::optional<std::pair<std::vector<sg::Texture>, double>> OfficeScene::blinkTextures(
    const SpritePlacement& placement, const sg::Texture& still) {
    if (placement.posture != Posture::deskWork || placement.frame == "idle/north") {
        return std::nullopt;
    }
    const auto loop = loopClipName(placement.frame);
    if (!loop) {
        return std::nullopt;
    }
    std::vector<sg::Texture> textures;
    try {
        textures = variantClip(placement.variant, *loop, placement.hair)->textures;
    } catch (const art::ArtError& error) {
        // A missing clip merely means no blink; other art errors go on to the caller.
        if (error.kind() != art::ArtError::Kind::unknownAnimation) {
            throw;
        }
        return std::nullopt;
    }
    // Frames 4 and 5 are used below, so a shorter clip cannot supply the blink.
    if (textures.size() < 6) {
        return std::nullopt;
    }
    // Period and phase derive from the session's own key, so a rebuild gives the same rhythm.
    const auto key = placement.session.description() + "/blink";
    const double period = motion::blinkPeriod(key);
    return std::pair{motion::holdFrames(still, {textures[4], textures[5]}, period),
                     motion::blinkPhase(key, period)};
}

// Returns false and leaves the node as it was when the clip has fewer than two frames. A given
// time per frame overrides the clip's own.
bool OfficeScene::playClipLoop(sg::Node& node, const SpriteVariantID& variant, const std::string& clip,
                               const std::optional<std::string>& hair, double phase,
                               std::optional<double> timePerFrame) {
    const auto& frames = *variantClip(variant, clip, hair);
    if (frames.textures.size() < 2) {
        return false;
    }
    runPhasedLoop(frames.textures, node, timePerFrame.value_or(frames.timePerFrame), phase);
    return true;
}

bool OfficeScene::playClipOnce(sg::Node& node, const SpriteVariantID& variant, const std::string& clip,
                               const std::optional<std::string>& hair) {
    const auto& frames = *variantClip(variant, clip, hair);
    if (frames.textures.size() < 2) {
        return false;
    }
    node.run(sg::Action::animate(frames.textures, frames.timePerFrame, false, true), "motion/texture");
    return true;
}

// The note is returned without a parent; adding it to the scene is left to the caller.
std::shared_ptr<sg::SpriteNode> OfficeScene::makeNoteSprite(const std::string& animation,
                                                            const std::string& name, sg::Point position,
                                                            double z) {
    auto note = std::make_shared<sg::SpriteNode>(firstFrame(animation, std::nullopt));
    note->setAnchorPoint({0.5, 0});
    note->setPosition(position);
    note->setZPosition(z);
    note->setName(name);
    return note;
}

void OfficeScene::setMovement(Movement movement) {
    checkThread();
    movement_ = movement;
}

void OfficeScene::setOnAudienceArrival(std::function<void(const SessionID&)> callback) {
    checkThread();
    onAudienceArrival_ = std::move(callback);
}

void OfficeScene::setMotionClock(std::function<double()> clock) {
    checkThread();
    motionClock_ = std::move(clock);
}

void OfficeScene::setSelectedSession(std::optional<SessionID> session) {
    checkThread();
    if (session == selectedSession_) {
        return;
    }
    // The session is kept even if it has no body anchor now; its marker appears at the first
    // refresh that finds one.
    selectedSession_ = std::move(session);
    refreshMarkers();
}

void OfficeScene::setHoveredSession(std::optional<SessionID> session) {
    checkThread();
    if (session == hoveredSession_) {
        return;
    }
    hoveredSession_ = std::move(session);
    refreshMarkers();
}

void OfficeScene::refreshMarkers() {
    std::map<SessionID, MarkerStyle> wanted;
    if (hoveredSession_ && bodyAnchors_.contains(*hoveredSession_)) {
        wanted[*hoveredSession_] = MarkerStyle::hovered;
    }
    // Written after the hovered entry so that selection wins when both name the same session.
    if (selectedSession_ && bodyAnchors_.contains(*selectedSession_)) {
        wanted[*selectedSession_] = MarkerStyle::selected;
    }
    std::erase_if(markerNodes_, [&](const auto& entry) {
        if (wanted.contains(entry.first)) {
            return false;
        }
        // Erasing the map entry alone would leave the node attached to its parent.
        entry.second->removeFromParent();
        return true;
    });
    for (const auto& [session, style] : wanted) {
        // Creates an empty entry for a newly marked session; an existing node is reused and
        // restyled, as when a hovered session becomes selected.
        auto& node = markerNodes_[session];
        if (!node) {
            node = std::make_shared<sg::SpriteNode>(sg::Texture{});
            node->setAnchorPoint({0.5, 0});
            node->setName("selection/" + session.description());
            addChild(node);
        }
        const bool selected = style == MarkerStyle::selected;
        node->setTexture(markerTexture(selected));
        node->setSize({24, 6});
        node->setAlpha(selected ? 1 : 0.45);
        // Cannot throw, since only sessions with an anchor entered the wanted map.
        const auto& anchor = bodyAnchors_.at(session);
        placeMarker(session, anchor.feet, anchor.depth);
    }
}

}  // namespace glim::scene
