/*
 * Turns a snapshot of the office into scene nodes. Each apply first derives a presentation; if it
 * equals the last one drawn, only the circles notes are brought up to date. Otherwise the changes
 * are decided against history_, the old nodes are taken down, and owner, characters, walkers,
 * overflow tags and door are built again, in that order. A character whose plan is unchanged gets
 * its old nodes back, so its running actions are not started afresh. activeWalks_,
 * builtCharacters_ and sessionHitNodes_ carry state between these steps and on to the next apply.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimScene/Placement/BadgeAnchor.hpp"
#include "GlimScene/Placement/CharacterLook.hpp"
#include "GlimScene/Scene/ClipNames.hpp"

#include <QImage>

#include <algorithm>
#include <utility>

namespace glim::scene {

namespace {

// From the bottom of the picture to its topmost drawn pixel: pictures keep clear rows above.
double drawnHeight(const sg::Texture& picture) {
    // Rows are read as QRgb, which holds for images with 32 bits per pixel. The scan goes from the
    // top and stops at the first pixel that is not fully clear: a picture 16 rows high with 3
    // clear rows on top gives 16 - 3 = 13.
    const QImage image = picture.toImage();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) return image.height() - y;
        }
    }
    // A picture with no drawn pixel, or with no rows, has height 0.
    return 0;
}

// Picks the first request, in list order, whose session is live; requests of other sessions are
// passed over. present() and buildCharacters() both ask here, so they agree on which request is at
// the head.
std::optional<PendingRequest> headRequest(const std::vector<PendingRequest>& requests,
                                          const SessionSet& live) {
    for (const auto& request : requests) {
        if (live.contains(request.session())) {
            return request;
        }
    }
    return std::nullopt;
}

}  // namespace

void OfficeScene::apply(const Snapshot& snapshot, Date now) {
    applyWithArrivals(snapshot, now, {});
}

// Derives what should be on screen, without touching nodes. It does update occupancy_ and
// placedFeet_, even when the caller then finds nothing to redraw. The previous occupancy_ goes
// into the new assignment, so it must not be cleared beforehand.
Presentation OfficeScene::present(const OfficeReading& reading, Date now) {
    occupancy_ = OfficeOccupancy::assign(reading, layout_, occupancy_);
    Presentation presentation;
    presentation.placements = placement::placements(reading, occupancy_, layout_,
                                                    [this](const Agent& agent) { return hairOf(agent); });
    presentation.overflow = placement::overflowTags(reading, occupancy_);
    presentation.owner = placement::owner(reading, layout_);
    placedFeet_.clear();
    for (const auto& placement : presentation.placements) {
        placedFeet_[placement.session] = placement.position;
    }
    // Every table here is filled in session order, so each insertion goes at the end.
    for (const auto* agent : reading.agentsInOrder) {
        presentation.liveSessions.insert(agent->id);
        if (agent->isPassthrough) {
            presentation.passthroughSessions.insert(agent->id);
        }
    }
    for (const Agent& agent : reading.census.erroredAgents) {
        presentation.erroredSessions.insert(agent.id);
    }
    presentation.ownerStatus = reading.snapshot->ownerStatus;
    presentation.movement = movement_;
    presentation.requests = reading.pending;
    // Just the head request can become insistent, so the set holds one entry at most. A negative
    // limit counts as 0. This brings time into the comparison of presentations: with a limit of
    // 30, the same snapshot gives an empty set after 29 seconds and a filled one after 30, which
    // forces a rebuild.
    if (const auto head = headRequest(presentation.requests, presentation.liveSessions);
        head && head->waitTime(now) >= std::max(escalationSeconds_, 0.0)) {
        presentation.insistentRequests.insert(head->id());
    }
    return presentation;
}

// The one path by which a snapshot reaches the nodes; apply() comes here with no arrivals. The
// order matters: decisions need the old history_ and activeWalks_, and building needs the
// decisions.
void OfficeScene::applyWithArrivals(const Snapshot& snapshot, Date now,
                                    const std::map<SessionID, RouteLocation>& arrivals) {
    checkThread();
    const auto reading = OfficeReading::of(snapshot);
    auto presentation = present(reading, now);
    // Nothing to rebuild, so running walks and loops go on undisturbed. The notes are read
    // straight from the snapshot and still need their own update.
    if (lastPresentation_ == presentation) {
        updateCirclesNotes(snapshot, presentation);
        return;
    }
    // Stays empty until the last statement. If an exception cuts the rebuild short, the next apply
    // finds no match and draws everything again.
    lastPresentation_.reset();
    // Read before decide(), because that call records the new presentation in history_.
    const bool appliedBefore = history_.appliedBefore;
    const OfficeDecision decision = decide(presentation, reading, arrivals);

    // Holds the characters of the last apply. Those that restoreCharacter() does not claim are let
    // go when this function returns.
    auto built = tearDownDynamicNodes();
    bool moving = buildOwner(presentation, appliedBefore);
    buildOwnerStatus(presentation.ownerStatus);
    buildCharacters(presentation, reading, now, decision, built, moving);
    buildWalkers(reading, decision.departures, built);
    for (const auto& tag : presentation.overflow) {
        auto node = makeOverflowNode(tag);
        addChild(node);
        overflowNodes_.push_back(node);
    }
    // Comes after the teardown, which shuts the door and stops its actions.
    runDoor(doorWalks());
    refreshMarkers();
    // Walks and jumps are counted here rather than in the characters' own moving flags, which
    // cover bobbing, clips and badges.
    hasActiveMotion_ =
        moving || !activeWalks_.empty() || !decision.moves.jumps.empty() || !watchDeliveries_.empty();
    updateCirclesNotes(snapshot, presentation);
    lastPresentation_ = std::move(presentation);
}

// Compares the new presentation with history_ and commits the result. All three decisions must be
// made before record(), or they would compare the presentation with itself. They also see the
// walks of the previous apply, while occupancy_ is already the new one.
OfficeDecision OfficeScene::decide(const Presentation& presentation, const OfficeReading& reading,
                                   const std::map<SessionID, RouteLocation>& arrivals) {
    const SessionSet placed = placedSessions(presentation);
    OfficeDecision decision{
        decideChanges(presentation, history_),
        decideMoves(layout_, presentation, history_, activeWalks_, arrivals),
        decideDepartures(layout_, presentation, placed, reading, occupancy_, history_, activeWalks_),
    };
    // The moves replace the old walks, so a walk that neither decision carries over ends here.
    // insert() does not overwrite: a session found in both sets keeps the walk from the moves.
    activeWalks_ = decision.moves.walks;
    activeWalks_.insert(decision.departures.walks.begin(), decision.departures.walks.end());
    history_.record(presentation, layout_, placed, decision.departures.newlyOverflowed);
    return decision;
}

// Takes the changing nodes off the scene, empties their tables and hands back the built characters
// for reuse. Body, badge and note survive because the returned entries share ownership of them.
// activeWalks_ is left alone, since decide() has already set it for this apply.
OfficeScene::BuiltCharacters OfficeScene::tearDownDynamicNodes() {
    if (ownerNode_) {
        ownerNode_->removeAllActions();
    }
    // Taken out of the scene's children in one pass; one by one, each would search them all.
    // A sorted list of the few dozen nodes is searched faster than a hash set is filled.
    std::vector<const sg::Node*> dynamic{ownerNode_.get(), ownerSeatNode_.get(), ownerStatusTellNode_.get(),
                                         ownerStatusDimNode_.get()};
    dynamic.reserve(dynamic.size() + agentNodes_.size() + badgeNodes_.size() + overflowNodes_.size() +
                    markerNodes_.size());
    for (const auto* nodes : {&agentNodes_, &badgeNodes_, &overflowNodes_}) {
        for (const auto& node : *nodes) {
            dynamic.push_back(node.get());
        }
    }
    for (const auto& [session, node] : markerNodes_) {
        dynamic.push_back(node.get());
    }
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not promise. Owner nodes that are not set add null pointers to the list; these match
    // nothing, as the address of a node is never null.
    std::sort(dynamic.begin(), dynamic.end(), std::less<>());
    removeChildren([&](const sg::Node& node) {
        return std::binary_search(dynamic.begin(), dynamic.end(), &node, std::less<>());
    });
    ownerNode_.reset();
    ownerSeatNode_.reset();
    ownerStatusTellNode_.reset();
    ownerStatusDimNode_.reset();
    // Leaves builtCharacters_ empty, so it ends up holding just what this apply restores or
    // records.
    auto built = std::exchange(builtCharacters_, {});
    // All three tables are in session order: one walk pairs them.
    auto bubble = circlesBubbles_.begin();
    auto anchor = bodyAnchors_.begin();
    for (auto& [session, character] : built) {
        // Skips notes whose session has no built character. With characters A and C and notes B
        // and C, the iterator stays on B while A is handled, then steps to C and pairs with it.
        while (bubble != circlesBubbles_.end() && bubble->first < session) {
            ++bubble;
        }
        if (bubble != circlesBubbles_.end() && bubble->first == session) {
            character.circles = bubble->second;
        }
        while (anchor != bodyAnchors_.end() && anchor->first < session) {
            ++anchor;
        }
        if (anchor != bodyAnchors_.end() && anchor->first == session) {
            // The iterator moves on before its entry leaves the table; once extracted, the entry
            // could no longer lead to the next one. Moving the map node itself also saves an
            // allocation when it is put back.
            character.anchor = bodyAnchors_.extract(anchor++);
        }
    }
    agentNodes_.clear();
    circlesBubbles_.clear();
    badgeNodes_.clear();
    sessionHitNodes_.clear();
    overflowNodes_.clear();
    markerNodes_.clear();
    bodyAnchors_.clear();
    if (doorNode_) {
        doorNode_->removeAllActions();
        doorNode_->setTexture(doorShutTexture_);
    }
    hasActiveMotion_ = false;
    return built;
}

// Puts a character back as it was if its plan is unchanged, and returns null otherwise, which
// tells the caller to build a new one. On success the entry moves from built to builtCharacters_,
// and the scene and its lookup tables are filled just as for a new character. The body must enter
// sessionHitNodes_ before badge and note, because updateCirclesNotes() takes a session's first
// entry for its body.
const OfficeScene::BuiltCharacter* OfficeScene::restoreCharacter(const SessionID& session,
                                                                 const CharacterPlan& plan,
                                                                 BuiltCharacters& built) {
    const auto found = built.find(session);
    if (found == built.end() || !(found->second.plan == plan)) {
        return nullptr;
    }
    auto kept = built.extract(found);
    auto& character = kept.mapped();
    addChild(character.body);
    agentNodes_.push_back(character.body);
    sessionHitNodes_.emplace_back(character.body, session);
    if (character.anchor) {
        // If the session already has an anchor, the insertion fails and hands the map node back;
        // its value then overwrites the existing one.
        if (auto placed = bodyAnchors_.insert(std::move(character.anchor)); !placed.inserted) {
            placed.position->second = placed.node.mapped();
        }
    }
    if (character.badge) {
        addChild(character.badge);
        badgeNodes_.push_back(character.badge);
        sessionHitNodes_.emplace_back(character.badge, session);
    }
    if (character.circles) {
        circlesBubbles_.insert_or_assign(session, character.circles);
        sessionHitNodes_.emplace_back(character.circles, session);
    }
    // From here circlesBubbles_ is the record of the note. The teardown sets this field only when
    // it finds a note there, so a pointer left behind would bring back a note that had since been
    // removed.
    character.circles.reset();
    // Placing at the end is cheap while sessions come in order; a wrong hint costs a search but
    // not correctness. Map entries do not move, so the returned pointer outlives later insertions.
    return &builtCharacters_.insert(builtCharacters_.end(), std::move(kept))->second;
}

// Stores what restoreCharacter() needs next time. The note and the anchor stay empty here, because
// the teardown fills them from their own tables.
void OfficeScene::recordCharacter(const SessionID& session, CharacterPlan plan,
                                  std::shared_ptr<sg::SpriteNode> body, std::shared_ptr<sg::SpriteNode> badge,
                                  bool moving) {
    builtCharacters_.insert_or_assign(
        session, BuiltCharacter{std::move(plan), std::move(body), std::move(badge), nullptr, {}, moving});
}

// Creates a character's body and enters it in the tables. The anchor point is the middle of the
// bottom edge, so the position is where the feet stand. agentFrame() relies on the "agent/" prefix
// of the name.
std::shared_ptr<sg::SpriteNode> OfficeScene::addBody(const SessionID& session, const sg::Texture& texture,
                                                     LayoutPoint at, double depth, double alpha) {
    auto body = std::make_shared<sg::SpriteNode>(texture);
    body->setAnchorPoint({0.5, 0});
    body->setPosition(scenePoint(at));
    body->setZPosition(depth);
    body->setName("agent/" + session.description());
    body->setAlpha(alpha);
    addChild(body);
    agentNodes_.push_back(body);
    sessionHitNodes_.emplace_back(body, session);
    bodyAnchors_[session] = {body->position(), depth};
    return body;
}

// Restores or builds each placed character. A settled one, neither walking nor jumping, gets its
// loops at once; for the others arrivalCompletion() starts them when the movement ends. The
// caller's moving flag is only ever raised here, so motion already found for the owner is kept.
void OfficeScene::buildCharacters(const Presentation& presentation, const OfficeReading& reading, Date now,
                                  const OfficeDecision& decision, BuiltCharacters& built, bool& moving) {
    const auto& jumps = decision.moves.jumps;
    const auto head = headRequest(presentation.requests, presentation.liveSessions);
    std::map<SessionID, const PendingRequest*> requestsBySession;
    for (const auto& request : presentation.requests) {
        // emplace() keeps the first request of a session and ignores later ones. The pointers
        // refer into presentation.requests, which must stay unchanged while this map is in use.
        requestsBySession.emplace(request.session(), &request);
    }
    for (const auto& placement : presentation.placements) {
        const auto& session = placement.session;
        const auto walking = activeWalks_.find(session);
        const SharedWalk walk = walking == activeWalks_.end() ? nullptr : walking->second;
        const auto jumping = jumps.find(session);
        const bool settled = !walk && jumping == jumps.end();
        const auto* agent = reading.agent(session);
        const double alpha = agent != nullptr ? officeOpacity(*agent) : 1.0;
        const bool notify = decision.changes.newAudience.contains(session);
        const bool errorsNow = decision.changes.newlyErrored.contains(session);
        // An errored badge does not depend on a request, so it keeps the default timing.
        const BadgeTiming timing = placement.badge && *placement.badge != Badge::errored
                                       ? badgeTempo(session, requestsBySession, head, now)
                                       : BadgeTiming{};
        CharacterPlan plan{
            CharacterPlan::Kind::seated, placement, placement.variant, placement.hair, walk, alpha, timing};
        // Whatever starts in this apply alone (a hop, a hurt, an arrival, a countdown to the
        // owner's attention) is built afresh.
        if (jumping == jumps.end() && !errorsNow && !notify && timing.noEscalation) {
            if (const auto* kept = restoreCharacter(session, plan, built)) {
                // A restored character reports the motion noted when it was built, since none of
                // the code below runs for it.
                moving |= kept->moving;
                continue;
            }
        }
        bool ownMotion = false;
        const auto text = session.description();

        const auto still = clipTexture(placement.variant, placement.frame, placement.hair);
        // A walker is drawn where its walk has got to, not at its goal, so a rebuild midway does
        // not throw it back. Its depth follows its own y; zBias belongs to the final place.
        const auto at = walk ? walk->position() : placement.position;
        const double depth = walk ? at.y : placement.position.y + placement.zBias;
        auto body = addBody(session, still, at, depth, alpha);

        if (settled && placement.posture == Posture::deskWork && !placement.badge) {
            bounce(body, body->position(), motion::phaseOffset(text + "/body"), motion::typingBobStep);
            ownMotion = true;
        }
        if (settled) {
            // Blinking does not set ownMotion, so a character that does nothing else does not
            // count as moving.
            if (const auto blink = blinkTextures(placement, still)) {
                runPhasedLoop(blink->first, *body, motion::tickDuration, blink->second);
            }
        }
        if (settled && placement.posture == Posture::chillIdle) {
            if (const auto loop = loopClipName(placement.frame)) {
                ownMotion |= playClipLoop(*body, placement.variant, *loop, placement.hair,
                                          motion::phaseOffset(session), motion::chillLoopFrameDuration);
            }
        }
        if (errorsNow) {
            ownMotion |= playClipOnce(*body, placement.variant, "hurt/south", placement.hair);
        }

        std::shared_ptr<sg::SpriteNode> badge;
        if (placement.badge) {
            const std::string picture(assetName(*placement.badge));
            // The badge is placed for the final position even while the body is still on its way.
            // Clear rows at the top of the picture are left out of the height.
            const sg::Point base =
                scenePoint(badgeAnchor(placement.position, drawnHeight(firstFrame(picture, std::nullopt))));
            if (*placement.badge == Badge::errored) {
                badge = makeNoteSprite(picture, "badge/" + text, base, depth + 0.25);
            } else {
                badge = makeNoteSprite(picture, "badge/" + text, base,
                                       placement.position.y + placement.zBias + 0.25);
                // The badge waits unseen at the destination until arrivalCompletion() shows it. It
                // still counts as motion below.
                if (!settled) {
                    badge->setHidden(true);
                } else if (!timing.noRequest) {
                    bounce(badge, base, motion::phaseOffset(text + "/badge"), timing.step);
                    if (!timing.noEscalation) {
                        scheduleEscalation(badge, base, timing.secondsLeft);
                    }
                }
                ownMotion = true;
            }
            badge->setAlpha(alpha);
            addChild(badge);
            badgeNodes_.push_back(badge);
            sessionHitNodes_.emplace_back(badge, session);
        }

        if (walk) {
            // The time left to walk is passed on so that the countdown to escalation, which runs
            // from now, can be shortened by it.
            runWalk(session, body, walk, placement.variant, placement.hair,
                    arrivalCompletion(placement, body, badge, timing, notify, walk->remainingSeconds()));
        } else if (jumping != jumps.end()) {
            // A jump is reckoned as two spans of jumpDuration before the completion runs.
            runJump(body, jumping->second, placement.position, placement.zBias,
                    arrivalCompletion(placement, body, badge, timing, notify, 2 * motion::jumpDuration));
        } else if (notify && onAudienceArrival_) {
            // With no movement to wait for, the arrival is reported straight away; in the other
            // two branches the completion does it.
            onAudienceArrival_(session);
        }
        moving |= ownMotion;
        recordCharacter(session, std::move(plan), std::move(body), std::move(badge), ownMotion);
    }
}

// Draws sessions that have a walk but no longer a place. A departing one heads for a slot and is
// removed there; an overflow one has no slot and fades out. Without a walk or an agent, nothing is
// drawn.
void OfficeScene::buildWalkers(const OfficeReading& reading, const Departures& departures,
                               BuiltCharacters& built) {
    const auto walker = [&](const SessionID& session, bool overflow) {
        const auto walking = activeWalks_.find(session);
        const auto* agent = reading.agent(session);
        if (walking == activeWalks_.end() || agent == nullptr) {
            return;
        }
        const auto walk = walking->second;
        const auto variant = officeVariant(*agent);
        const auto hair = hairOf(*agent);
        std::string frame = "idle/south";
        std::optional<SpritePlacement> slot;
        if (!overflow) {
            // The slot is looked up from the walk's destination. If there is none, no body is
            // made, and the walk stays in activeWalks_.
            slot = slotPlacement(layout_, session, variant, hair, walk->destination);
            if (!slot) {
                return;
            }
            frame = slot->frame;
        }
        CharacterPlan plan{overflow ? CharacterPlan::Kind::overflow : CharacterPlan::Kind::departing,
                           slot,
                           variant,
                           hair,
                           walk,
                           1.0,
                           {}};
        // A restored walker must not reach runWalk() again, which would start its walk a second
        // time.
        if (restoreCharacter(session, plan, built) != nullptr) {
            return;
        }
        const auto at = walk->position();
        auto body = addBody(session, clipTexture(variant, frame, hair), at, at.y, 1.0);
        runWalk(session, body, walk, variant, hair,
                overflow ? fadeDeparted(session, body) : removeDeparted(session, *slot, body));
        // No motion of its own is recorded, because its entry in activeWalks_ already makes
        // hasActiveMotion_ true.
        recordCharacter(session, std::move(plan), std::move(body), nullptr, false);
    };
    for (const auto& session : departures.departing) {
        walker(session, false);
    }
    for (const auto& session : departures.overflowWalkers) {
        walker(session, true);
    }
}

// Runs after every apply, rebuilt or not. It first drops notes whose session has left the
// snapshot's set, then adds missing ones for sessions at desk work. Notes already there are left
// alone, so repeated calls add no duplicates.
void OfficeScene::updateCirclesNotes(const Snapshot& snapshot, const Presentation& presentation) {
    for (auto note = circlesBubbles_.begin(); note != circlesBubbles_.end();) {
        if (snapshot.circlesNotes.contains(note->first)) {
            ++note;
            continue;
        }
        note->second->removeFromParent();
        const auto* node = note->second.get();
        // The hit entry must go too, or the removed note would stay in the table. The map entry is
        // erased last and keeps the node alive during the comparison.
        std::erase_if(sessionHitNodes_, [&](const SessionNode& entry) { return entry.first.get() == node; });
        note = circlesBubbles_.erase(note);
    }
    for (const auto& placement : presentation.placements) {
        if (placement.posture != Posture::deskWork || !snapshot.circlesNotes.contains(placement.session) ||
            circlesBubbles_.contains(placement.session)) {
            continue;
        }
        // The first hit entry of a session is its body, since bodies are entered before badges and
        // notes.
        const auto body =
            std::find_if(sessionHitNodes_.begin(), sessionHitNodes_.end(),
                         [&](const SessionNode& entry) { return entry.second == placement.session; });
        if (body == sessionHitNodes_.end()) {
            continue;
        }
        // As a child of the body, the note has a position relative to it, moves with it and stays
        // attached when the body is reused.
        auto note = makeNoteSprite("note/circles", "circles", {8, 24}, 0.25);
        body->first->addChild(note);
        circlesBubbles_[placement.session] = note;
        sessionHitNodes_.emplace_back(note, placement.session);
    }
}

}  // namespace glim::scene
