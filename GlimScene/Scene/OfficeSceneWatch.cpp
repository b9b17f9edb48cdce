/*
 * Shows who is watching which session and has letters carried to the owner's desk. applyWatch
 * turns the wanted watchers into posts, redraws the figures when the posts have changed, and
 * remembers recent posts in lastWatchPosts_. deliverWatchLetter starts from those remembered
 * posts, so a carrier can still set out after its watch has ended. The envelope at the desk and
 * the deliveries share one rule: no new envelope appears while watchDeliveries_ has an entry, so
 * an entry must be erased before updateWatchEnvelope is called.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include "GlimArt/Manifest/ArtError.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace glim::scene {

namespace {

constexpr std::size_t rememberedPosts = 64;

// A working agent whose chain of parents reaches the watched session within its harness.
bool isWorkingDescendant(const Agent& agent, const SessionID& watched, const OfficeReading& reading) {
    if (!std::holds_alternative<AgentState::Working>(
            reading.snapshot->shownState(agent, reading.pending).value)) {
        return false;
    }
    // Parent links could form a ring, such as A to B and back to A. Remembering the visited
    // sessions, the agent itself included, ends the loop.
    std::set<SessionID> seen{agent.id};
    const Agent* current = &agent;
    while (true) {
        const auto& parent = current->info.parentSessionID;
        if (!parent || parent->harness != watched.harness || seen.contains(*parent)) {
            return false;
        }
        if (*parent == watched) {
            return true;
        }
        seen.insert(*parent);
        // A parent that is not in the reading breaks the chain, and the agent does not count as a
        // descendant.
        current = reading.agent(*parent);
        if (current == nullptr) {
            return false;
        }
    }
}

}  // namespace

// Looks for a place in a fixed order: the session's own desk, the desk of a working descendant,
// then the idle place it last held. An unknown session, or one with none of these, gets no post.
std::optional<WatchPost> OfficeScene::makeWatchPost(const SessionID& watched, const SpriteVariantID& variant,
                                                    const OfficeReading& reading,
                                                    const std::vector<const Agent*>& seated) const {
    if (reading.agent(watched) == nullptr) {
        return std::nullopt;
    }
    std::optional<SessionID> subAgent;
    for (const auto* agent : seated) {
        if (isWorkingDescendant(*agent, watched, reading)) {
            // applyWatch passes the agents sorted by start time, so the working descendant that
            // started first wins.
            subAgent = agent->id;
            break;
        }
    }
    // With no desk and no such descendant this is the watched session again; the desk search below
    // then fails and the idle place is tried.
    const SessionID anchor = occupancy_.desks.contains(watched) ? watched : subAgent.value_or(watched);
    if (const auto desk = occupancy_.desks.find(anchor);
        desk != occupancy_.desks.end() && desk->second >= 0 &&
        desk->second < static_cast<int>(layout_.deskSlots.size())) {
        const auto& slot = layout_.deskSlots[static_cast<std::size_t>(desk->second)];
        const bool facingSouth = slot.frame == "idle/south";
        // The watcher stands to the right of the seat. For a slot at (100, 60) that is (110, 53)
        // when the seat faces south and (114, 60) otherwise.
        const LayoutPoint side{slot.position.x + (facingSouth ? 10 : 14),
                               slot.position.y + (facingSouth ? -7 : 0)};
        // The spot is taken if another desk slot is near in both directions. For a side of (110,
        // 53), a slot at (120, 60) is 7 and 10 away, under the limits of 12 and 14, so it crowds
        // the spot.
        const bool crowded =
            std::any_of(layout_.deskSlots.begin(), layout_.deskSlots.end(), [&](const Slot& other) {
                return other.position != slot.position && std::abs(other.position.y - side.y) < 12 &&
                       std::abs(other.position.x - side.x) < 14;
            });
        // The spot must also keep 8 from the side walls. If it fails, the post becomes a marker at
        // the desk itself.
        const bool free = side.x >= 8 && side.x < layout_.roomSize.width - 8 && !crowded;
        return WatchPost{
            watched, anchor, variant, free ? side : slot.position, !free, RouteLocation::desk(desk->second)};
    }
    const auto previous = history_.placements.find(watched);
    if (previous != history_.placements.end() && previous->second.posture == Posture::chillIdle) {
        // Found by an exact match of positions. If no idle slot matches, the post still counts but
        // has no route, and deliverWatchLetter will not send a carrier from it.
        std::optional<RouteLocation> route;
        for (std::size_t index = 0; index < layout_.idleSlots.size(); ++index) {
            if (layout_.idleSlots[index].position == previous->second.position) {
                route = RouteLocation::idle(static_cast<int>(index));
                break;
            }
        }
        return WatchPost{watched, watched, variant, previous->second.position, true, route};
    }
    return std::nullopt;
}

std::shared_ptr<sg::SpriteNode> OfficeScene::makeWatcherNode(const WatchPost& post) {
    sg::Texture texture;
    try {
        texture = clipTexture(post.variant, "idle/south", std::nullopt);
    } catch (const art::ArtError&) {
        // A watcher without art is left out; the post itself still counts.
        return nullptr;
    }
    auto node = std::make_shared<sg::SpriteNode>(texture);
    node->setAnchorPoint({0.5, 0});
    // A marker is a figure at 0.45 of full size, raised above the place and drawn well in front of
    // it, where a full figure would not fit.
    if (post.marker) {
        node->setPosition({post.position.x + 8, layout_.roomSize.height - post.position.y + 24});
        node->setZPosition(post.position.y + 28);
        node->setXScale(0.45);
        node->setYScale(0.45);
    } else {
        node->setPosition(scenePoint(post.position));
        node->setZPosition(post.position.y + 0.15);
    }
    node->setName("watcher/" + post.session.description());
    return node;
}

void OfficeScene::applyWatch(const std::map<SessionID, SpriteVariantID>& targets, const Snapshot& snapshot,
                             bool wantsEnvelope) {
    checkThread();
    wantsWatchEnvelope_ = wantsEnvelope;
    // Done before the comparison of posts below, because the wish for an envelope can change while
    // the posts stay the same.
    updateWatchEnvelope();
    const auto reading = OfficeReading::of(snapshot);
    std::vector<const Agent*> seated;
    for (const auto* agent : reading.agentsInOrder) {
        if (occupancy_.desks.contains(agent->id)) {
            seated.push_back(agent);
        }
    }
    // Equal start times fall back to the id, so the choice of descendant does not depend on the
    // order of the snapshot.
    std::stable_sort(seated.begin(), seated.end(), [](const Agent* a, const Agent* b) {
        if (a->info.startedAt != b->info.startedAt) {
            return a->info.startedAt < b->info.startedAt;
        }
        return a->id < b->id;
    });
    std::vector<WatchPost> posts;
    for (const auto& [session, variant] : targets) {
        if (auto post = makeWatchPost(session, variant, reading, seated)) {
            posts.push_back(std::move(*post));
        }
    }
    if (posts == watchPosts_) {
        // Unchanged posts keep their nodes, which avoids rebuilding the figures on each call.
        return;
    }
    for (const auto& [node, session] : watcherNodes_) {
        node->removeFromParent();
    }
    watcherNodes_.clear();
    for (const auto& post : posts) {
        if (auto node = makeWatcherNode(post)) {
            addChild(node);
            watcherNodes_.emplace_back(node, post.session);
        }
    }
    // Removing the old entry before appending keeps one post per session, with the latest updates
    // at the end.
    for (const auto& post : posts) {
        std::erase_if(lastWatchPosts_, [&](const WatchPost& kept) { return kept.session == post.session; });
        lastWatchPosts_.push_back(post);
    }
    // Trims from the front, so the posts updated longest ago go first: 66 entries lose the first
    // 2.
    if (lastWatchPosts_.size() > rememberedPosts) {
        lastWatchPosts_.erase(lastWatchPosts_.begin(),
                              lastWatchPosts_.end() - static_cast<std::ptrdiff_t>(rememberedPosts));
    }
    watchPosts_ = std::move(posts);
    watcherTargets_.clear();
    for (const auto& post : watchPosts_) {
        const bool drawn =
            std::any_of(watcherNodes_.begin(), watcherNodes_.end(),
                        [&](const SessionNode& entry) { return entry.second == post.session; });
        // Markers and watchers whose picture could not be loaded are left out; only figures
        // standing at full size get a target.
        if (!post.marker && drawn) {
            watcherTargets_[post.session] = post.focus;
        }
    }
}

void OfficeScene::updateWatchEnvelope() {
    if (!wantsWatchEnvelope_) {
        if (watchEnvelope_) {
            watchEnvelope_->removeFromParent();
            watchEnvelope_.reset();
        }
        return;
    }
    // Repeated calls are harmless: an existing envelope is kept, and a new one waits until the
    // last delivery is gone.
    if (watchEnvelope_ || !watchDeliveries_.empty()) {
        return;
    }
    try {
        watchEnvelope_ =
            makeNoteSprite("note/letter", "watch-letter",
                           {layout_.ownerAnchor.x + 8, layout_.roomSize.height - layout_.ownerAnchor.y + 24},
                           layout_.ownerAnchor.y + 30);
        addChild(watchEnvelope_);
    } catch (const art::ArtError&) {
        // Without its picture there is no envelope; the letter stays readable from the panel.
        watchEnvelope_.reset();
    }
}

// Does nothing unless the scene is in walking mode, the session has no delivery under way, and a
// remembered post has a usable route.
void OfficeScene::deliverWatchLetter(const SessionID& session, const SpriteVariantID& watcherVariant) {
    checkThread();
    if (movement_ != Movement::walk || watchDeliveries_.contains(session)) {
        return;
    }
    const auto post = std::find_if(lastWatchPosts_.rbegin(), lastWatchPosts_.rend(),
                                   [&](const WatchPost& kept) { return kept.session == session; });
    if (post == lastWatchPosts_.rend() || !post->route) {
        return;
    }
    const auto start = layout_.position(*post->route);
    if (!start) {
        return;
    }
    sg::Texture texture;
    try {
        texture = clipTexture(watcherVariant, "idle/south", std::nullopt);
    } catch (const art::ArtError&) {
        return;
    }
    auto route = layout_.route(*post->route, RouteLocation::audience());
    if (route.size() <= 2) {
        return;
    }
    // Drops the last two points of the audience route and ends on the walk lane level with the
    // owner instead. A route of 5 points keeps 3, and with the start and the new end there are 5
    // waypoints.
    route.resize(route.size() - 2);
    const LayoutPoint destination{layout_.ownerAnchor.x, layout_.walkLaneY};
    std::vector<LayoutPoint> waypoints{*start};
    waypoints.insert(waypoints.end(), route.begin(), route.end());
    waypoints.push_back(destination);
    // Starts from where the watcher stood, which may be beside the desk slot that the route begins
    // at.
    auto steps = motion::walkSteps(waypoints, post->position);
    auto window = walks::doorWindow(layout_, steps);
    auto walk = std::make_shared<ActiveWalk>(
        ActiveWalk{*post->route, {post->position}, post->position, destination, std::move(steps), window, 0});

    auto carrier = std::make_shared<sg::SpriteNode>(texture);
    carrier->setAnchorPoint({0.5, 0});
    carrier->setPosition(scenePoint(post->position));
    carrier->setZPosition(post->position.y);
    carrier->setName("watch-delivery/" + session.description());
    try {
        // As a child of the carrier, the letter moves with it and needs no steps of its own.
        carrier->addChild(makeNoteSprite("note/letter", "watch-carrying-letter", {7, 28}, 30));
    } catch (const art::ArtError&) {
        // The carrier walks without the letter in its hands.
    }
    addChild(carrier);
    // Registered before runWalk, since a walk without steps completes at once and erases the
    // entry, and since doorWalks must find it when the door is planned.
    watchDeliveries_[session] = walk;
    std::weak_ptr<OfficeScene> weakScene = weak_from_this();
    std::weak_ptr<sg::Node> weakCarrier = carrier;
    try {
        // Passing no session keeps the carrier's steps from moving the watched session's own
        // anchor and marker.
        runWalk(std::nullopt, carrier, walk, watcherVariant, std::nullopt, [weakScene, weakCarrier, session] {
            if (const auto scene = weakScene.lock()) {
                scene->finishWatchDelivery(session, weakCarrier);
            }
        });
        runDoor(doorWalks());
        hasActiveMotion_ = true;
    } catch (const art::ArtError&) {
        // A delivery that cannot be drawn is simply not shown.
        watchDeliveries_.erase(session);
        // Undoes the start of the delivery. The entry is erased first, or updateWatchEnvelope
        // would still see a delivery and hold the envelope back.
        carrier->removeFromParent();
        updateWatchEnvelope();
    }
}

void OfficeScene::finishWatchDelivery(const SessionID& session, const std::weak_ptr<sg::Node>& carrier) {
    const auto held = carrier.lock();
    if (!held) {
        return;
    }
    // In this order the envelope, if wanted and no other delivery is running, can appear as the
    // letter leaves the carrier's hands.
    watchDeliveries_.erase(session);
    updateWatchEnvelope();
    held->removeAction("motion/texture");
    if (const auto letter = held->childNamed("watch-carrying-letter")) {
        letter->removeFromParent();
    }
    held->run(sg::Action::sequence({sg::Action::fadeOut(0.3), sg::Action::removeFromParent()}),
              "motion/fade");
}

}  // namespace glim::scene
