/*
 * Answers which session, owner or envelope lies at a point, and which frame a figure fills. The
 * answers come from the node tables that the last apply left behind, and each query checks its
 * thread first.
 */
#include "GlimScene/Scene/OfficeScene.hpp"

#include <algorithm>

namespace glim::scene {

// The order of nodesAt() decides: the first node with an owner wins, and nodes without one are
// passed over.
std::optional<SessionID> OfficeScene::sessionAt(sg::Point point) const {
    checkThread();
    for (const auto& node : nodesAt(point)) {
        for (const auto* candidates : {&sessionHitNodes_, &watcherNodes_}) {
            const auto found = std::find_if(candidates->begin(), candidates->end(),
                                            [&](const SessionNode& entry) { return entry.first == node; });
            if (found != candidates->end()) {
                return found->second;
            }
        }
    }
    return std::nullopt;
}

bool OfficeScene::watchEnvelopeContains(sg::Point point) const {
    checkThread();
    // An envelope that has been taken off its parent still exists but cannot be hit.
    return watchEnvelope_ && watchEnvelope_->parent() != nullptr &&
           watchEnvelope_->frameInScene().contains(point);
}

bool OfficeScene::isOwnerAt(sg::Point point) const {
    checkThread();
    if (!ownerNode_) {
        return false;
    }
    const auto nodes = nodesAt(point);
    return std::any_of(nodes.begin(), nodes.end(), [&](const std::shared_ptr<sg::Node>& node) {
        return node == ownerNode_ || (ownerSeatNode_ && node == ownerSeatNode_);
    });
}

std::optional<sg::Rect> OfficeScene::agentFrame(const SessionID& session) const {
    checkThread();
    for (const auto& [node, owner] : sessionHitNodes_) {
        // A session can own a body, a badge and a note here; the name prefix picks the body.
        if (owner == session && node->name().starts_with("agent/")) {
            return node->frameInScene();
        }
    }
    return std::nullopt;
}

std::optional<sg::Rect> OfficeScene::ownerFrame() const {
    checkThread();
    if (!ownerNode_) {
        return std::nullopt;
    }
    return ownerNode_->frameInScene();
}

// Gives the seat's frame only if the point touches the seat, and otherwise the owner's frame,
// wherever the point is.
std::optional<sg::Rect> OfficeScene::ownerSeatFrame(sg::Point point) const {
    checkThread();
    if (ownerSeatNode_) {
        const auto nodes = nodesAt(point);
        if (std::find(nodes.begin(), nodes.end(), ownerSeatNode_) != nodes.end()) {
            return ownerSeatNode_->frameInScene();
        }
    }
    return ownerFrame();
}

}  // namespace glim::scene
