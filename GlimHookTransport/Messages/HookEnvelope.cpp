#include "GlimHookTransport/Messages/HookEnvelope.hpp"

#include <utility>

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::hooks {

nlohmann::ordered_json toJson(const HookEnvelope& envelope) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json::setOptional(json, "event_id", envelope.eventID);
    json["received_at"] = ISO8601::format(envelope.receivedAt);
    json["payload"] = toJson(envelope.payload);
    json::setOptional(json, "answered_live", envelope.answeredLive);
    return json;
}

void fromJson(const nlohmann::json& json, HookEnvelope& envelope) {
    HookEnvelope decoded;
    decoded.eventID = json::optional<std::string>(json, "event_id");
    decoded.receivedAt = json::required<ISO8601::Timestamp>(json, "received_at").date;
    decoded.payload = json::required<HookPayload>(json, "payload");
    decoded.answeredLive = json::optional<bool>(json, "answered_live");
    envelope = std::move(decoded);
}

HookEnvelope parseHookEnvelope(std::string_view line) {
    return json::decode<HookEnvelope>(json::parseJson(line));
}

}  // namespace glim::hooks
