#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace glim {

// Which provider and model serve an agent.
struct ModelIdentity {
    std::optional<std::string> provider{};
    std::optional<std::string> model{};

    bool operator==(const ModelIdentity&) const = default;
    auto operator<=>(const ModelIdentity&) const = default;
};

}  // namespace glim

template <>
struct std::hash<glim::ModelIdentity> {
    std::size_t operator()(const glim::ModelIdentity& identity) const noexcept;
};
