#include "GlimCore/History/CompletedRequest.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

double CompletedRequest::wait() const {
    return std::max(0.0, completedAt.secondsSince(request.blockedAt));
}

nlohmann::ordered_json toJson(const CompletedRequest& completed) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["request"] = toJson(completed.request);
    json["completedAt"] = json::encode(completed.completedAt);
    json["outcome"] = toJson(completed.outcome);
    json["route"] = toJson(completed.route);
    json::setOptional(json, "ownerStatus", completed.ownerStatus);
    json["reasonGiven"] = completed.reasonGiven;
    json::setOptional(json, "ruleID", completed.ruleID);
    return json;
}

void fromJson(const nlohmann::json& json, CompletedRequest& completed) {
    completed = CompletedRequest{
        .request = json::required<RequestRecord>(json, "request"),
        .completedAt = json::required<Date>(json, "completedAt"),
        .outcome = json::required<RequestOutcome>(json, "outcome"),
        .route = json::required<ResolutionRoute>(json, "route"),
        .ownerStatus = json::optional<OwnerStatus>(json, "ownerStatus"),
        .reasonGiven = json::required<bool>(json, "reasonGiven"),
        .ruleID = json::optional<UUID>(json, "ruleID"),
    };
}

}  // namespace glim
