#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/Delivery.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::hooks {

// One record of a harness's spool file: an observed hook event as the relay received it.
struct HookEnvelope {
    std::optional<std::string> eventID{};
    Date receivedAt{};
    HookPayload payload{};
    // Not stored: the spool reader sets it from where the record lies against its replay rule.
    Delivery delivery = Delivery::live;
    // True when the same event was a blocking request the application answered on the socket.
    std::optional<bool> answeredLive{};

    bool operator==(const HookEnvelope&) const = default;
};

// {"event_id", "received_at", "payload", "answered_live"}, absent fields left out; the time as
// ISO-8601 text in UTC with milliseconds.
nlohmann::ordered_json toJson(const HookEnvelope& envelope);
// Throws glim::DecodingError when the value is no object, "received_at" or "payload" is missing,
// the time is not ISO-8601 text (with or without a fraction) or the payload does not decode.
// The delivery is always `live`.
void fromJson(const nlohmann::json& json, HookEnvelope& envelope);

// A spool line (without its line feed) as a record; DecodingError for anything else, including
// text that is not JSON.
HookEnvelope parseHookEnvelope(std::string_view line);

// A record as the relay writes it: the payload is the harness's object as received (with the
// relay's own keys replaced), never a decoded and re-encoded HookPayload, so members this
// program does not know reach the spool unchanged.
struct SpoolRecord {
    UUID eventID{};
    Date receivedAt{};
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    bool answeredLive = false;

    bool operator==(const SpoolRecord&) const = default;
};

// The record as one spool line: compact JSON, slashes unescaped, integers as integers, followed
// by exactly one line feed. Strings never hold a raw line feed once written, so the line is
// whole. Throws glim::Error only for a payload holding a number that is not finite.
std::string spoolLine(const SpoolRecord& record);

}  // namespace glim::hooks
