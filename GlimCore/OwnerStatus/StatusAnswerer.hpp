#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusQueue.hpp"
#include "GlimCore/OwnerStatus/StatusAnswerOutcome.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

class AgentStore;

// The approval queue's answers in the owner's name while the status declines: an approval is
// denied and a question declined, each with the owner's standing instruction. No path here can
// approve. A retried operation the agent was already denied this turn gets the status's
// escalated text instead. Holds no state of its own and may be called from any thread; nothing
// is called under a lock.
class StatusAnswerer {
public:
    // What answering needs of the approval resolver, which routes to the request's harness.
    struct Resolver {
        std::function<std::optional<AdapterCapabilities>(const HarnessID&)> capabilities;
        // Both throw when the harness did not take the answer.
        std::function<void(const ApprovalDecision&, const ApprovalRequest&)> resolve;
        std::function<void(const InputRequest&, const std::string& reason)> decline;
    };

    // The queue's own steps once an answer has reached the harness.
    struct QueueSteps {
        // Drops the half-typed answers kept for a declined question.
        std::function<void(const InputRequestID&)> forgetPartialAnswers;
        std::function<void()> refresh;
    };

    // The reason text for one kind of request.
    using Instruction = std::function<std::string(RequestKind)>;

    StatusAnswerer(std::shared_ptr<AgentStore> store, Resolver resolver, QueueSteps steps,
                   std::shared_ptr<const Clock> clock = Clock::system());

    // Reasons from the configuration: the owner's trimmed instruction, else the built-in one.
    StatusAnswerOutcome answerByStatus(const OwnerStatusQueue::Item& item, OwnerStatus status,
                                       const Configuration& configuration) const;
    // The same with the reasons supplied by the caller.
    StatusAnswerOutcome answerAgainByStatus(const OwnerStatusQueue::Item& item, OwnerStatus status,
                                            const Instruction& instruction) const;

private:
    StatusAnswerOutcome deny(const ApprovalRequest& approval, OwnerStatus status,
                             const std::string& reason) const;
    StatusAnswerOutcome decline(const OwnerStatusQueue::Item& item, const InputRequest& question,
                                OwnerStatus status, const std::string& reason) const;
    StatusAnswerOutcome delivered(const std::exception_ptr& error, const PendingRequest& request) const;

    std::shared_ptr<AgentStore> store_;
    Resolver resolver_;
    QueueSteps steps_;
    std::shared_ptr<const Clock> clock_;
};

// The refusal for a status that holds requests: "status busy holds — nothing to answer".
std::string holdText(OwnerStatus status);

}  // namespace glim
