#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// The application and terminal that host a harness session, so the session can be brought to
// the front and two sessions in one terminal told apart.
struct SessionHost {
    std::string bundleIdentifier{};            // desktop-file id of the hosting terminal or editor
    std::optional<std::string> terminalTTY{};  // "/dev/" followed by the device name
    std::optional<std::int32_t> ttyOwnerPID{};
    // Start time of the terminal's owner in microseconds since 1970; with the process id it
    // names one process even when the id is reused.
    std::optional<std::uint64_t> ttyOwnerStartedAt{};

    bool operator==(const SessionHost&) const = default;
};

// The form the relay stamps into hook messages under "glim_host".
nlohmann::ordered_json toJson(const SessionHost& host);
void fromJson(const nlohmann::json& json, SessionHost& host);

}  // namespace glim
