#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Who or what ended a waiting request.
enum class ResolutionRoute {
    owner,
    notification,
    rule,
    status,
    harness,
    passThrough,
    timeout,
    sessionEnd,
    relinquished,
};

inline constexpr std::array<ResolutionRoute, 9> allResolutionRoutes = {
    ResolutionRoute::owner,   ResolutionRoute::notification, ResolutionRoute::rule,
    ResolutionRoute::status,  ResolutionRoute::harness,      ResolutionRoute::passThrough,
    ResolutionRoute::timeout, ResolutionRoute::sessionEnd,   ResolutionRoute::relinquished};

std::string_view toString(ResolutionRoute route);
std::optional<ResolutionRoute> parseResolutionRoute(std::string_view rawValue);

// A phrase that follows the outcome's label: "Approved" "by rule", "Timed out" "the wait expired".
std::string_view label(ResolutionRoute route);

// Stored as the raw value; any other string fails to decode.
nlohmann::ordered_json toJson(ResolutionRoute route);
void fromJson(const nlohmann::json& json, ResolutionRoute& route);

}  // namespace glim
