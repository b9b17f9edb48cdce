#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Whether the user is at hand. Present statuses hold every request for the user; absent ones
// answer it at once in the user's name. No status approves anything.
enum class OwnerStatus { available, busy, away, off };

inline constexpr std::array<OwnerStatus, 4> allOwnerStatuses = {OwnerStatus::available, OwnerStatus::busy,
                                                                OwnerStatus::away, OwnerStatus::off};

// The kind of request an owner status answers.
enum class RequestKind { approval, question };

inline constexpr std::array<RequestKind, 2> allRequestKinds = {RequestKind::approval, RequestKind::question};

// What a status does with a new request.
struct OwnerStatusPolicy {
    // Keep the request for the user.
    struct Hold {
        bool notify = false;
        bool operator==(const Hold&) const = default;
    };
    // Deny approvals and decline questions at once, with the standing instruction.
    struct Decline {
        bool operator==(const Decline&) const = default;
    };

    std::variant<Hold, Decline> value;

    bool operator==(const OwnerStatusPolicy&) const = default;
};

std::string_view toString(OwnerStatus status);
std::optional<OwnerStatus> parseOwnerStatus(std::string_view rawValue);

std::string_view toString(RequestKind kind);
std::optional<RequestKind> parseRequestKind(std::string_view rawValue);

OwnerStatusPolicy policy(OwnerStatus status);
bool notifies(OwnerStatus status);
bool declines(OwnerStatus status);

// Sent to the agent when the status answers a request and the user set no instruction of their
// own; absent for the statuses that answer nothing.
std::optional<std::string_view> defaultInstruction(OwnerStatus status, RequestKind kind);

// Sent when a request comes back while the status still declines.
std::optional<std::string_view> escalatedInstruction(OwnerStatus status);

// Both are stored as their raw value, a bare string.
nlohmann::ordered_json toJson(OwnerStatus status);
void fromJson(const nlohmann::json& json, OwnerStatus& status);
nlohmann::ordered_json toJson(RequestKind kind);
void fromJson(const nlohmann::json& json, RequestKind& kind);

}  // namespace glim
