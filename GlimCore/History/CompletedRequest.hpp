#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/History/RequestOutcome.hpp"
#include "GlimCore/History/RequestRecord.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One request that ended, identified by its request's id.
struct CompletedRequest {
    RequestRecord request{};
    Date completedAt{};
    RequestOutcome outcome = RequestOutcome::relinquished;
    ResolutionRoute route = ResolutionRoute::relinquished;
    // The owner status when it ended.
    std::optional<OwnerStatus> ownerStatus{};
    // A deny reason or answer text went back with it.
    bool reasonGiven = false;
    // The approval rule that answered it.
    std::optional<UUID> ruleID{};

    const RequestRecord::ID& id() const { return request.id; }

    // Seconds from blockedAt to completedAt; 0 when clocks disagree and it seems to end first.
    double wait() const;

    // Whether anything was seen to end it: false only for a relinquished request.
    bool isCompleted() const { return outcome != RequestOutcome::relinquished; }

    bool operator==(const CompletedRequest&) const = default;
};

// {"request","completedAt","outcome","route","ownerStatus"?,"reasonGiven","ruleID"?}, in that
// order, as the answered history stores it.
nlohmann::ordered_json toJson(const CompletedRequest& completed);
void fromJson(const nlohmann::json& json, CompletedRequest& completed);

}  // namespace glim
