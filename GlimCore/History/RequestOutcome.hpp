#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// How a request that waited for the owner ended.
enum class RequestOutcome {
    approved,
    denied,
    answered,
    declined,
    resolvedElsewhere,
    passedThrough,
    timedOut,
    sessionEnded,
    relinquished,
};

inline constexpr std::array<RequestOutcome, 9> allRequestOutcomes = {
    RequestOutcome::approved,          RequestOutcome::denied,
    RequestOutcome::answered,          RequestOutcome::declined,
    RequestOutcome::resolvedElsewhere, RequestOutcome::passedThrough,
    RequestOutcome::timedOut,          RequestOutcome::sessionEnded,
    RequestOutcome::relinquished};

std::string_view toString(RequestOutcome outcome);
std::optional<RequestOutcome> parseRequestOutcome(std::string_view rawValue);

// "Approved", "Resolved elsewhere", …; relinquished reads "No resolution observed".
std::string_view label(RequestOutcome outcome);

// Stored as the raw value; any other string fails to decode.
nlohmann::ordered_json toJson(RequestOutcome outcome);
void fromJson(const nlohmann::json& json, RequestOutcome& outcome);

}  // namespace glim
