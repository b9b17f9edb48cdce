/*
 * Converts a reply to JSON text and back. Encoding visits the active alternative and writes it as
 * a case object under that case's name; decoding reads the name first and then fills the matching
 * alternative. The two directions share nothing but the case names and payload keys, so a change
 * to either must be made in both.
 */
#include "GlimAdapters/WatchAssignment/AssignmentReply.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapters/WatchAssignment/Overloaded.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::adapters {

namespace {

// Puts an unlabelled value under "_0", the key fromJson reads back: a failure with text "x" gets
// the payload {"_0":"x"}.
nlohmann::ordered_json single(nlohmann::ordered_json value) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["_0"] = std::move(value);
    return payload;
}

}  // namespace

nlohmann::ordered_json toJson(const AssignmentReply& reply) {
    return std::visit(Overloaded{
                          [](const AssignmentReply::Offer& offer) {
                              return json::caseObject("offer", single(toJson(offer.offer)));
                          },
                          [](const AssignmentReply::LiveAssignments& live) {
                              // Created as an array up front, since a default JSON value is null
                              // and an empty set must still be written as [].
                              nlohmann::ordered_json sessions = nlohmann::ordered_json::array();
                              for (const SessionID& session : live.sessions)
                                  sessions.push_back(toJson(session));
                              return json::caseObject("liveAssignments", single(std::move(sessions)));
                          },
                          [](const AssignmentReply::Finished&) { return json::caseObject("finished"); },
                          [](const AssignmentReply::Failure& failure) {
                              return json::caseObject("failure", single(failure.text));
                          },
                      },
                      reply.reply);
}

void fromJson(const nlohmann::json& json, AssignmentReply& reply) {
    // Read outside the try because the handler below needs key, which exists only once this call
    // has returned.
    const auto [key, payload] = json::readCase(json, {"offer", "liveAssignments", "finished", "failure"});
    try {
        if (key == "offer") {
            reply.reply = AssignmentReply::Offer{json::required<WatchAssignmentOffer>(payload, "_0")};
        } else if (key == "liveAssignments") {
            // Read as a list and then copied into a set, so order and repeats in the text do not
            // matter: [a, b, a] becomes {a, b}.
            const auto sessions = json::required<std::vector<SessionID>>(payload, "_0");
            reply.reply = AssignmentReply::LiveAssignments{{sessions.begin(), sessions.end()}};
        } else if (key == "finished") {
            reply.reply = AssignmentReply::Finished{};
        } else {
            // This branch takes any name not matched above, so a new case needs its own branch
            // before it as well as an entry in the list.
            reply.reply = AssignmentReply::Failure{json::required<std::string>(payload, "_0")};
        }
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

std::string encodeReply(const AssignmentReply& reply) {
    return json::writeJson(toJson(reply));
}

AssignmentReply decodeReply(std::string_view text) {
    return json::decode<AssignmentReply>(json::parseJson(text));
}

}  // namespace glim::adapters
