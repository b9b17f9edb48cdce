/*
 * Maps one provider report to and from JSON, the form in which a job keeps the failure it
 * recovers. Both functions must use the same field names and agree on which fields may be absent.
 */
#include "GlimCore/Recovery/SessionRecoveryObservation.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const SessionRecoveryObservation& observation) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["sessionID"] = observation.sessionID;
    // Stored with the marker so that later passes can tell whether a new report still describes
    // the same client and the same failure.
    object["incarnation"] = observation.incarnation;
    object["marker"] = observation.marker;
    object["state"] = observation.state;
    json::setOptional(object, "failureKind", observation.failureKind);
    json::setOptional(object, "failedAt", observation.failedAt);
    json::setOptional(object, "retryAt", observation.retryAt);
    object["detail"] = observation.detail;
    return object;
}

void fromJson(const nlohmann::json& json, SessionRecoveryObservation& observation) {
    observation.sessionID = json::required<std::string>(json, "sessionID");
    observation.incarnation = json::required<std::string>(json, "incarnation");
    observation.marker = json::required<std::string>(json, "marker");
    observation.state = json::required<std::string>(json, "state");
    observation.failureKind = json::optional<RecoveryFailureKind>(json, "failureKind");
    observation.failedAt = json::optional<Date>(json, "failedAt");
    // May be absent for a quota failure whose reset time is not known yet; the job then gets no
    // due time.
    observation.retryAt = json::optional<Date>(json, "retryAt");
    observation.detail = json::required<std::string>(json, "detail");
}

}  // namespace glim
