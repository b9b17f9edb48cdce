#pragma once

#include <optional>

#include "GlimCore/History/RequestOutcome.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"
#include "GlimCore/Model/ApprovalResolution.hpp"
#include "GlimCore/Model/InputResolution.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"

namespace glim {

// How the answered history records the end of a pending request.
struct RequestEnding {
    RequestOutcome outcome = RequestOutcome::relinquished;
    ResolutionRoute route = ResolutionRoute::relinquished;
    std::optional<OwnerStatus> ownerStatus{};  // the status that answered, for a decline

    bool operator==(const RequestEnding&) const = default;
};

// Approvals, denials and endings elsewhere keep the route they came by; the other resolutions
// fix their own route.
RequestEnding requestEnding(const ApprovalResolution& resolution, ResolutionRoute route);
RequestEnding requestEnding(const InputResolution& resolution, ResolutionRoute route);

}  // namespace glim
