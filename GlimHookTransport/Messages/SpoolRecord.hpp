#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::hooks {

// The longest spool line, line feed included, that the relay writes and the hook source reads as
// a record. A payload that would need a longer line is refused rather than spooled.
inline constexpr std::size_t longestSpoolLine = 8 * 1024 * 1024;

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
