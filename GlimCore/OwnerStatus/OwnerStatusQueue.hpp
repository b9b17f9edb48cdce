#pragma once

#include <functional>
#include <vector>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/OwnerStatus/StatusAnswerOutcome.hpp"

namespace glim {

// What the owner-status controller uses of the approval queue. Every call may wait on the
// store and the harnesses; the controller makes none of them under a lock of its own.
class OwnerStatusQueue {
public:
    // One queue row as the controller and the status answers read it.
    struct Item {
        PendingRequest request;
        HarnessIdentity harness{};
        // The application can answer the request itself.
        bool canResolveHere = false;

        bool operator==(const Item&) const = default;
    };

    // How handing a request back ended, as far as the controller cares.
    enum class PassThroughResult {
        passedThrough,
        // Nothing was done: the status, the session's mode or the request changed meanwhile.
        nothingDone,
        // The harness cannot take the request back, or failed to.
        refused,
    };

    // Must answer at once, from any thread.
    using StatusProvider = std::function<OwnerStatus()>;

    virtual ~OwnerStatusQueue() = default;

    // Rebuilds the rows from a fresh snapshot and returns them in queue order.
    virtual std::vector<Item> refresh() = 0;
    // Hands one request of a session in pass-through mode back to its harness, after checking
    // it against a fresh snapshot.
    virtual PassThroughResult passThroughPending(const Item& item) = 0;
    // Denies or declines the request in the owner's name with the configured instruction.
    virtual StatusAnswerOutcome answerByStatus(const Item& item, OwnerStatus status,
                                               const Configuration& configuration) = 0;
    // The owner status that always-allow rules consult.
    virtual void setRuleStatusProvider(StatusProvider provider) = 0;
};

}  // namespace glim
