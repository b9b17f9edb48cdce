/*
 * Converts requests to JSON text and back in two layers. The inner layer writes the command as a
 * case object, and the outer one puts it beside its expiry. encodeRequest and decodeRequest work
 * on the outer layer, so a command does not travel through them without an expiry. Case names and
 * payload keys are spelled out once for writing and once for reading, and must stay the same in
 * both.
 */
#include "GlimAdapters/WatchAssignment/AssignmentRequest.hpp"

#include <nlohmann/json.hpp>

#include "GlimAdapters/WatchAssignment/Overloaded.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::adapters {

nlohmann::ordered_json toJson(const AssignmentRequest& request) {
    return std::visit(Overloaded{
                          [](const AssignmentRequest::Prepare& prepare) {
                              // Unlabelled values are keyed by position, session first and watcher
                              // second; swapping them here without swapping them in fromJson would
                              // mix up the two identifiers.
                              nlohmann::ordered_json payload = nlohmann::ordered_json::object();
                              payload["_0"] = toJson(prepare.session);
                              payload["_1"] = toJson(prepare.watcher);
                              return json::caseObject("prepare", std::move(payload));
                          },
                          [](const AssignmentRequest::Assign& assign) {
                              nlohmann::ordered_json payload = nlohmann::ordered_json::object();
                              payload["_0"] = toJson(assign.offer);
                              // A labelled value keeps its name beside the positional one:
                              // allowing the pair gives {"_0": offer, "allowPair": true} as the
                              // payload.
                              payload["allowPair"] = assign.allowPair;
                              return json::caseObject("assign", std::move(payload));
                          },
                          [](const AssignmentRequest::StopWithLetter& stop) {
                              nlohmann::ordered_json payload = nlohmann::ordered_json::object();
                              payload["_0"] = toJson(stop.session);
                              return json::caseObject("stopWithLetter", std::move(payload));
                          },
                          [](const AssignmentRequest::Status&) { return json::caseObject("status"); },
                      },
                      request.command);
}

void fromJson(const nlohmann::json& json, AssignmentRequest& request) {
    // The case name has to be known before the try starts, because the handler adds it to a
    // decoding error from the payload.
    const auto [key, payload] = json::readCase(json, {"prepare", "assign", "stopWithLetter", "status"});
    try {
        // The chain ends in a plain else that yields Status, the one case whose payload is not
        // read; a further command must be tested before that else.
        if (key == "prepare")
            request.command = AssignmentRequest::Prepare{json::required<SessionID>(payload, "_0"),
                                                         json::required<HarnessID>(payload, "_1")};
        else if (key == "assign")
            request.command = AssignmentRequest::Assign{json::required<WatchAssignmentOffer>(payload, "_0"),
                                                        json::required<bool>(payload, "allowPair")};
        else if (key == "stopWithLetter")
            request.command = AssignmentRequest::StopWithLetter{json::required<SessionID>(payload, "_0")};
        else
            request.command = AssignmentRequest::Status{};
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

nlohmann::ordered_json toJson(const TimedAssignmentRequest& request) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["command"] = toJson(request.command);
    // The number is stored as it is. A non-finite expiry is refused later, when encodeRequest
    // writes the text.
    object["expiresAtUptime"] = request.expiresAtUptime;
    return object;
}

// The command is stored before the expiry is read, so an error in the second read leaves request
// partly filled.
void fromJson(const nlohmann::json& json, TimedAssignmentRequest& request) {
    request.command = json::required<AssignmentRequest>(json, "command");
    request.expiresAtUptime = json::required<double>(json, "expiresAtUptime");
}

std::string encodeRequest(const TimedAssignmentRequest& request) {
    return json::writeJson(toJson(request));
}

// Checks the form only; an expiry already in the past decodes normally and is refused by
// AssignmentHandler.
TimedAssignmentRequest decodeRequest(std::string_view text) {
    return json::decode<TimedAssignmentRequest>(json::parseJson(text));
}

}  // namespace glim::adapters
