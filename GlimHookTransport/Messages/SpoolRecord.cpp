#include "GlimHookTransport/Messages/SpoolRecord.hpp"

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks {

std::string spoolLine(const SpoolRecord& record) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["event_id"] = record.eventID.uuidString();
    json["received_at"] = ISO8601::format(record.receivedAt);
    json["payload"] = record.payload;
    if (record.answeredLive) json["answered_live"] = true;
    std::string line = json::writeJson(json, json::JsonStyle{.slashes = json::Slashes::plain});
    line.push_back('\n');
    return line;
}

}  // namespace glim::hooks
