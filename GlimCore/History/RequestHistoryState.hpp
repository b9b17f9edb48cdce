#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/History/CompletedRequest.hpp"
#include "GlimCore/History/OutcomeDocument.hpp"
#include "GlimCore/History/OutcomeHistorySnapshot.hpp"
#include "GlimCore/History/RequestOutcome.hpp"
#include "GlimCore/History/RequestRecord.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"
#include "GlimCore/Model/Delivery.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// How one waiting request ended, as the answered history records it.
struct RequestCompletion {
    Date at{};
    RequestOutcome outcome = RequestOutcome::relinquished;
    ResolutionRoute route = ResolutionRoute::relinquished;
    std::optional<OwnerStatus> ownerStatus{};
    bool reasonGiven = false;
    // Replayed reports of an old ending may predate this launch's first sight of the request.
    Delivery delivery = Delivery::live;
    std::optional<UUID> ruleID{};

    bool operator==(const RequestCompletion&) const = default;
};

// Every request the agents raised, while it waits and after it ended. A plain value: its owner
// (the agent store) serialises access, saves `document()` and publishes `snapshot()`.
//
// Invariants: no id is both pending and completed; `ordered` holds exactly the values of
// `completed`, newest completion first; at most 50,000 completed records; after a prune every
// id in `replayOnly` is pending.
struct RequestHistoryState {
    static constexpr double retentionSeconds = OutcomeDocument::retentionSeconds;
    static constexpr std::size_t recordLimit = OutcomeDocument::recordLimit;
    // Each clear moves clearedAt on by at least this much, so clears never share an instant.
    static constexpr double clearStep = 0.001;

    std::map<RequestRecord::ID, RequestRecord> pending{};
    std::map<RequestRecord::ID, CompletedRequest> completed{};
    // A deque: new completions are nearly always the newest and go to the front.
    std::deque<CompletedRequest> ordered{};
    // Pending requests first seen through replayed events: shown, never saved.
    std::set<RequestRecord::ID> replayOnly{};
    std::optional<Date> clearedAt{};
    // Digests of cleared requests; a request whose digest is here never enters again.
    std::set<std::string> clearedHashes{};
    // Why the history could not be read or saved.
    std::optional<std::string> persistenceError{};

    // Whether the request is already known, waiting or ended.
    bool holds(const RequestRecord::ID& id) const { return pending.contains(id) || completed.contains(id); }

    // Enters a newly waiting request; false when it is known or was cleared. `agent` and
    // `identity` are those of the request's session and harness when known; `assessment` is the
    // approval's risk assessment (none for questions).
    bool addPending(const PendingRequest& request, const Agent* agent, const HarnessIdentity* identity,
                    const std::optional<RiskClassifier::Assessment>& assessment, Date observedAt,
                    Delivery delivery);

    // Records how a request ended; true when the state changed. The first completion stays,
    // except that one the harness reported may be taken over by this system's own answer with the
    // same outcome (or a decline for a denial), and a relinquished record yields to any other.
    bool complete(const RequestRecord::ID& id, const RequestCompletion& completion);

    // Forgets every completed record, remembering their digests; waiting requests stay.
    void clear(Date asOf);

    // Takes in what a loaded file holds; what is already in memory wins.
    void merge(const OutcomeDocument& document, Date now);

    // Drops what is older than 30 days and completions beyond the newest 50,000; true when
    // anything was dropped.
    bool prune(Date now);

    // Sorts `ordered` from scratch: newest first, then by the id's text.
    void rebuildOrdered();

    OutcomeDocument document() const;
    OutcomeHistorySnapshot snapshot() const;

    bool operator==(const RequestHistoryState&) const = default;
};

// "Question" for questions; for approvals the summary when it says more than the operation and
// no file finding hides values, else "Approval request" or, when files are named,
// "File change approval".
std::string historyHeadline(const PendingRequest& request,
                            const std::optional<RiskClassifier::Assessment>& assessment);

}  // namespace glim
