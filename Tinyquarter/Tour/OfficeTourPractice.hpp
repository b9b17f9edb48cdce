#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Tour/OfficeTourStep.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace glim::app {

class AgentIconRenderer;
class SessionPaneView;

// The tour's private world: a store and a queue of its own over a resolver that reaches no
// harness, with one practice session per member of the cast. Nothing of it is saved.
class OfficeTourPractice {
public:
    // Member 0 waits on the practice Bash request at the two request steps; everyone else works.
    OfficeTourPractice(const std::vector<HarnessIdentity>& cast, OfficeTourStep step,
                       std::shared_ptr<Clock> clock = Clock::system());

    static SessionID practiceSession(const HarnessIdentity& member, std::size_t index);
    // The command the practice request asks to run at a step.
    static std::string practiceCommand(OfficeTourStep step);

    const std::shared_ptr<AgentStore>& store() const { return store_; }
    const std::shared_ptr<ApprovalQueue>& queue() const { return queue_; }
    const Snapshot& snapshot() const { return snapshot_; }
    const std::vector<QueueItem>& items() const { return items_; }

    // The practice agent's card as the office would show it.
    SessionCard card(const Agent& agent) const;
    // A session pane showing the practice request and its agent's card, or neither when there
    // is no request. It has no window of its own: the panel it is put into shows it.
    std::unique_ptr<SessionPaneView> makePane(AgentIconRenderer* renderer, int width, int height) const;

private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<AgentStore> store_;
    std::shared_ptr<ApprovalQueue> queue_;
    Snapshot snapshot_;
    std::vector<QueueItem> items_;
};

}  // namespace glim::app
