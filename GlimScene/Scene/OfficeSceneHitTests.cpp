#include "GlimScene/Scene/OfficeScene.hpp"

#include <algorithm>

namespace glim::scene {

namespace {

sg::Point topCentre(const sg::Node& node) {
    const auto frame = node.frameInScene();
    return {frame.midX(), frame.maxY()};
}

}  // namespace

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
    return watchEnvelope_ && watchEnvelope_->parent() != nullptr && watchEnvelope_->frameInScene().contains(point);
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

std::optional<sg::Point> OfficeScene::agentPoint(const SessionID& session) const {
    checkThread();
    for (const auto& [node, owner] : sessionHitNodes_) {
        if (owner == session && node->name().starts_with("agent/")) {
            return topCentre(*node);
        }
    }
    return std::nullopt;
}

std::optional<sg::Point> OfficeScene::ownerPoint() const {
    checkThread();
    if (!ownerNode_) {
        return std::nullopt;
    }
    return topCentre(*ownerNode_);
}

std::optional<sg::Point> OfficeScene::ownerSeatPoint(sg::Point point) const {
    checkThread();
    if (ownerSeatNode_) {
        const auto nodes = nodesAt(point);
        if (std::find(nodes.begin(), nodes.end(), ownerSeatNode_) != nodes.end()) {
            return topCentre(*ownerSeatNode_);
        }
    }
    return ownerPoint();
}

}  // namespace glim::scene
