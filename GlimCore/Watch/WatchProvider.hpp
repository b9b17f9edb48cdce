#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// A watcher destination: the harness that writes letters, with which model, and who receives the
// session evidence where. Consent covers the harness, recipient and endpoint, not the model.
struct WatchProvider {
    HarnessID harness{};
    std::string model{};
    std::string recipient{};
    std::optional<std::string> endpoint{};

    bool operator==(const WatchProvider&) const = default;
};

nlohmann::ordered_json toJson(const WatchProvider& provider);
void fromJson(const nlohmann::json& json, WatchProvider& provider);

}  // namespace glim
