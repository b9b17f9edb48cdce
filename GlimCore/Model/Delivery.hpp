#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Whether a fact reached the application as it happened or was read back from a record written
// before the application saw it. Replayed events are history; each consumer decides what they
// may change.
enum class Delivery { live, replayed };

inline constexpr std::array<Delivery, 2> allDeliveries = {Delivery::live, Delivery::replayed};

std::string_view toString(Delivery delivery);
std::optional<Delivery> parseDelivery(std::string_view rawValue);

// The raw value as a bare string.
nlohmann::ordered_json toJson(Delivery delivery);
void fromJson(const nlohmann::json& json, Delivery& delivery);

}  // namespace glim
