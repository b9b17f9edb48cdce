/*
 * Holds an optional provider and model as one value that can be compared, sorted, hashed and
 * stored as JSON.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Which provider and model serve an agent.
struct ModelIdentity {
    std::optional<std::string> provider{};
    std::optional<std::string> model{};

    bool operator==(const ModelIdentity&) const = default;
    // The provider decides before the model, and an absent part sorts before any present one, even
    // an empty text.
    auto operator<=>(const ModelIdentity&) const = default;
};

nlohmann::ordered_json toJson(const ModelIdentity& identity);
void fromJson(const nlohmann::json& json, ModelIdentity& identity);

}  // namespace glim

template <>
struct std::hash<glim::ModelIdentity> {
    std::size_t operator()(const glim::ModelIdentity& identity) const noexcept;
};
