#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/Delivery.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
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

}  // namespace glim::hooks
