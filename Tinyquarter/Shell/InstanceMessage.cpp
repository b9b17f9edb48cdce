/*
 * Turns instance messages and replies into one line of JSON and back. Decoding gives none when a
 * required field is missing or has the wrong type, and ignores fields it does not know.
 */
#include "Tinyquarter/Shell/InstanceMessage.hpp"

#include "GlimSystem/Json/JsonObject.hpp"

#include <nlohmann/json.hpp>

namespace glim::app {
namespace {

// Indexed by Kind in both directions, so the order must match the enum.
constexpr const char* kindNames[] = {"reopen", "quit", "launching"};

}  // namespace

std::string InstanceMessage::encoded() const {
    nlohmann::ordered_json document;
    document["message"] = kindNames[static_cast<int>(kind)];
    // Only a launch carries the flag: {"message":"launching","sharedAgentLock":true}.
    if (kind == Kind::launching) document["sharedAgentLock"] = sharedAgentLock;
    return document.dump();
}

std::optional<InstanceMessage> InstanceMessage::decode(const std::string& line) {
    const auto document = json::objectFrom(line);
    if (!document) return std::nullopt;
    const auto message = document->find("message");
    if (message == document->end() || !message->is_string()) return std::nullopt;
    // The bound is the length of kindNames and has to grow with it.
    for (int index = 0; index < 3; ++index) {
        if (*message != kindNames[index]) continue;
        InstanceMessage decoded{static_cast<Kind>(index)};
        const auto shared = document->find("sharedAgentLock");
        // A launch without the flag is accepted and keeps false, but one whose flag is not a
        // boolean is refused. The other kinds ignore the flag altogether.
        if (decoded.kind == Kind::launching && shared != document->end()) {
            if (!shared->is_boolean()) return std::nullopt;
            decoded.sharedAgentLock = shared->get<bool>();
        }
        return decoded;
    }
    return std::nullopt;
}

std::string InstanceReply::encoded() const {
    nlohmann::ordered_json document;
    document["quits"] = quits;
    return document.dump();
}

std::optional<InstanceReply> InstanceReply::decode(const std::string& line) {
    const auto document = json::objectFrom(line);
    if (!document) return std::nullopt;
    const auto quits = document->find("quits");
    if (quits == document->end() || !quits->is_boolean()) return std::nullopt;
    return InstanceReply{quits->get<bool>()};
}

}  // namespace glim::app
