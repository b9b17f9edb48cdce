/*
 * Builds the agents, requests and snapshots that the scene tests feed to the office, all dated
 * back from one fixed baseDate so that results do not depend on the real clock. The helpers nest:
 * session makes an id, agent or childAgent gives it a state, approval and question point at the
 * same id, and snapshot gathers them. A request may name a session that has no agent in the
 * snapshot.
 */
#pragma once

#include "GlimCore/Store/Snapshot.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glim::scene::fixtures {

inline const Date baseDate{800'000'000};

inline SessionID session(const std::string& harness, const std::string& native) {
    return {{harness}, native};
}

inline AgentState working() {
    return {AgentState::Working{}};
}
inline AgentState idle() {
    return {AgentState::Idle{}};
}
inline AgentState errored() {
    return {AgentState::Errored{}};
}
inline AgentState unknown() {
    return {AgentState::Unknown{}};
}

// An agent whose last event lies `secondsAgo` before baseDate.
inline Agent agent(const SessionID& id, AgentState state, double secondsAgo = 10,
                   std::string variant = "codex") {
    // The start lies 1000 seconds back, so the last event follows it as long as secondsAgo stays
    // below 1000.
    SessionInfo info;
    info.id = id;
    info.startedAt = baseDate.advanced(-1000);
    return Agent(info, id.harness, {std::move(variant)}, std::move(state), baseDate.advanced(-secondsAgo));
}

inline Agent childAgent(const SessionID& id, const SessionID& parent, AgentState state,
                        std::string variant = "codex") {
    auto child = agent(id, std::move(state), 10, std::move(variant));
    child.info.parentSessionID = parent;
    return child;
}

// A larger secondsAgo makes an older request: one given 9 was asked before one given 5.
inline ApprovalRequest approval(const SessionID& session, const std::string& id, double secondsAgo) {
    ApprovalRequest request;
    request.id = {id};
    request.session = session;
    request.operation = "rm -rf build";
    request.requestedAt = baseDate.advanced(-secondsAgo);
    return request;
}

inline InputRequest question(const SessionID& session, const std::string& id, double secondsAgo) {
    InputRequest request;
    request.id = {id};
    request.session = session;
    request.questions = {{"q1", std::nullopt, "Which branch?", {{"main", std::nullopt}}, false, false}};
    request.requestedAt = baseDate.advanced(-secondsAgo);
    return request;
}

// Agents sorted like the store's: by session.
inline Snapshot snapshot(std::vector<Agent> agents, std::vector<ApprovalRequest> approvals = {},
                         std::vector<InputRequest> questions = {},
                         OwnerStatus owner = OwnerStatus::available) {
    // Only the agents are sorted; approvals and questions keep the order the caller gives.
    std::sort(agents.begin(), agents.end(), [](const Agent& a, const Agent& b) { return a.id < b.id; });
    Snapshot result;
    for (auto& each : agents) {
        result.agents.emplace_back(std::move(each));
    }
    result.approvals = std::move(approvals);
    result.inputRequests = std::move(questions);
    result.generatedAt = baseDate;
    // Far above the ages given here, such as 10 or 1000 seconds.
    result.stallThreshold = 1e9;
    result.ownerStatus = owner;
    return result;
}

}  // namespace glim::scene::fixtures
