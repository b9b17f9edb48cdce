#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glim {

// The letter models a watcher offers the owner. Never stored.
struct WatchModelChoices {
    std::vector<std::string> models{};  // in the watcher's order
    std::optional<std::string> defaultModel{};
    std::optional<std::string> availabilityNote{};

    bool operator==(const WatchModelChoices&) const = default;
};

}  // namespace glim
