#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Activity.hpp"

namespace glim {

// One tool call as an adapter reports it.
struct ToolCall {
    std::string rawName{};  // the harness's own tool name
    Activity activity = Activity::unclassified;
    std::optional<std::string> operation{};
    std::vector<std::string> filePaths{};
    std::optional<std::string> callID{};  // pairs the call's start with its end
    std::optional<std::string> summary{};
    std::optional<std::string> shellCommand{};
    std::optional<std::string> argumentsFingerprint{};
    std::optional<std::string> failureFingerprint{};
    std::optional<bool> outcomeReported{};  // whether the adapter reports an outcome for this call

    bool operator==(const ToolCall&) const = default;
};

nlohmann::ordered_json toJson(const ToolCall& value);
void fromJson(const nlohmann::json& json, ToolCall& value);

}  // namespace glim
