/*
 * Gives approvals and questions one interface by visiting the variant, and stores a request under
 * a key that names its kind. The visitors are generic lambdas, so both request types must have
 * members of the names read here. A third kind would need those members too, and a branch of its
 * own in both JSON functions.
 */
#include "GlimCore/Model/PendingRequest.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

// The two kinds have different id types, while a visitor must return one type for both, so each id
// is wrapped in a PendingRequestID.
PendingRequestID PendingRequest::id() const {
    return std::visit([](const auto& request) { return PendingRequestID{request.id}; }, value);
}

const SessionID& PendingRequest::session() const {
    // Without the explicit return type the lambda would return a copy, and the caller's reference
    // would dangle. The reference is valid only while this request lives and keeps its value.
    return std::visit([](const auto& request) -> const SessionID& { return request.session; }, value);
}

Date PendingRequest::requestedAt() const {
    return std::visit([](const auto& request) { return request.requestedAt; }, value);
}

bool PendingRequest::answerable() const {
    return std::visit([](const auto& request) { return request.answerable; }, value);
}

bool PendingRequest::answeredInTerminal() const {
    return std::visit([](const auto& request) { return request.answeredInTerminal; }, value);
}

const std::optional<SessionLocation>& PendingRequest::whereToGo() const {
    return std::visit(
        [](const auto& request) -> const std::optional<SessionLocation>& { return request.whereToGo; },
        value);
}

const ApprovalRequest* PendingRequest::approvalRequest() const {
    return std::get_if<ApprovalRequest>(&value);
}

const InputRequest* PendingRequest::inputRequest() const {
    return std::get_if<InputRequest>(&value);
}

bool PendingRequest::isInput() const {
    return std::holds_alternative<InputRequest>(value);
}

double PendingRequest::waitTime(Date date) const {
    return date.secondsSince(requestedAt());
}

nlohmann::ordered_json toJson(const PendingRequest& request) {
    if (const ApprovalRequest* approval = request.approvalRequest()) {
        return json::caseObject("approval", {{"_0", toJson(*approval)}});
    }
    return json::caseObject("input", {{"_0", toJson(*request.inputRequest())}});
}

void fromJson(const nlohmann::json& json, PendingRequest& request) {
    const auto [key, payload] = json::readCase(json, {"approval", "input"});
    try {
        if (key == "approval") {
            request = {json::required<ApprovalRequest>(payload, "_0")};
        } else {
            // Stands for "input" without a test, relying on readCase to accept only the two keys
            // listed above.
            request = {json::required<InputRequest>(payload, "_0")};
        }
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace glim
