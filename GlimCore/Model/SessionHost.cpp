/*
 * Converts a session's host to and from JSON, where only the bundle identifier is required, so a
 * host whose terminal is unknown can still be stored and read.
 */
#include "GlimCore/Model/SessionHost.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const SessionHost& host) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["bundleIdentifier"] = host.bundleIdentifier;
    json::setOptional(object, "terminalTTY", host.terminalTTY);
    json::setOptional(object, "ttyOwnerPID", host.ttyOwnerPID);
    json::setOptional(object, "ttyOwnerStartedAt", host.ttyOwnerStartedAt);
    return object;
}

void fromJson(const nlohmann::json& json, SessionHost& host) {
    host.bundleIdentifier = json::required<std::string>(json, "bundleIdentifier");
    host.terminalTTY = json::optional<std::string>(json, "terminalTTY");
    host.ttyOwnerPID = json::optional<std::int32_t>(json, "ttyOwnerPID");
    // Needs 64 bits: a 32-bit count of microseconds would run out after about 71 minutes.
    host.ttyOwnerStartedAt = json::optional<std::uint64_t>(json, "ttyOwnerStartedAt");
}

}  // namespace glim
