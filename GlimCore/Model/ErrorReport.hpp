#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// An error of a session.
struct ErrorReport {
    std::string summary{};
    std::optional<std::string> detail{};
    bool inferred = false;  // the adapter inferred the error rather than the harness reporting it

    bool operator==(const ErrorReport&) const = default;
};

nlohmann::ordered_json toJson(const ErrorReport& value);
void fromJson(const nlohmann::json& json, ErrorReport& value);

}  // namespace glim
