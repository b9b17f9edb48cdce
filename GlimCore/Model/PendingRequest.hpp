#pragma once

#include <optional>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"

namespace glim {

// A request that waits for the user, a permission request or a question; where the two are
// handled alike. It holds no order: the store sorts by requestedAt, approvals first on a tie.
struct PendingRequest {
    std::variant<ApprovalRequest, InputRequest> value;

    PendingRequestID id() const;
    const SessionID& session() const;
    Date requestedAt() const;
    bool answerable() const;
    bool answeredInTerminal() const;
    const std::optional<SessionLocation>& whereToGo() const;
    // nullptr for the other kind.
    const ApprovalRequest* approvalRequest() const;
    const InputRequest* inputRequest() const;
    bool isInput() const;
    // Seconds from requestedAt to `date`; negative when the date is earlier.
    double waitTime(Date date) const;

    bool operator==(const PendingRequest&) const = default;
};

// {"approval":{"_0":request}} or {"input":{"_0":request}}.
nlohmann::ordered_json toJson(const PendingRequest& request);
void fromJson(const nlohmann::json& json, PendingRequest& request);

}  // namespace glim
