#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim {

// How dangerous a requested operation is. Low is a positive statement (the file paths were
// checked and nothing was found); unclassified means nobody could check.
enum class OperationRisk { low, destructive, unclassified };

inline constexpr std::array<OperationRisk, 3> allOperationRisks = {
    OperationRisk::low, OperationRisk::destructive, OperationRisk::unclassified};

std::string_view toString(OperationRisk risk);
std::optional<OperationRisk> parseOperationRisk(std::string_view rawValue);

// Written as the raw value; any other string fails to decode.
nlohmann::ordered_json toJson(OperationRisk risk);
void fromJson(const nlohmann::json& json, OperationRisk& risk);

}  // namespace glim
