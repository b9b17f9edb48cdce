/*
 * Builds the JSON evidence that follows the instruction in a letter prompt. encodedPayload()
 * numbers the observations, wraps each one's observationJson() in a record, and adds the owner's
 * prompt, the hand-off and the evidence limits.
 */
#include "GlimCore/Watch/WatchLetterPayload.hpp"

#include <cstdint>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {

nlohmann::ordered_json observationJson(const WatchLetterRequest::Observation& observation) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["kind"] = toString(observation.kind);
    object["text"] = observation.text;
    json::setOptional(object, "location", observation.location);
    json::setOptional(object, "callID", observation.callID);
    json::setOptional(object, "teammate", observation.teammate);
    return object;
}

std::string encodedPayload(const WatchLetterRequest& request, const std::optional<std::string>& handoff) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    std::int64_t id = 0;
    for (const WatchLetterRequest::Observation& observation : request.observations) {
        nlohmann::ordered_json record = nlohmann::ordered_json::object();
        // Ids start at 1 and follow the order of request.observations, so the third gets 3.
        // letterFinding() maps a cited id back to index id - 1; skipping or reordering records
        // here would tie findings to the wrong observation.
        record["id"] = ++id;
        record["observation"] = observationJson(observation);
        records.push_back(std::move(record));
    }
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["ownerPrompt"] = request.ownerPrompt;
    payload["records"] = std::move(records);
    json::setOptional(payload, "handoff", handoff);
    payload["evidenceLimits"] = json::encode(request.evidenceLimits);
    return json::writeJson(payload);
}

}  // namespace glim
