#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// Where in the harness's own surroundings the user can go to answer a request there instead.
struct SessionLocation {
    sys::Url workingDirectory{};  // a file URL
    std::optional<SessionHost> host{};
    std::optional<sys::Url> repositoryRoot{};  // a file URL
    std::optional<std::string> paneIdentifier{};
    std::optional<std::string> surface{};  // a short label of where the session is shown
    std::optional<sys::Url> editorThreadURL{};

    // A copy whose missing host and repository root are taken from what else is known of the
    // session; present ones are kept.
    SessionLocation withFallbacks(const std::optional<SessionHost>& fallbackHost,
                                  const std::optional<sys::Url>& fallbackRepositoryRoot) const;

    bool operator==(const SessionLocation&) const = default;
};

// {"workingDirectory", "host", "repositoryRoot", "paneIdentifier", "surface", "editorThreadURL"},
// absent fields left out; URLs as their text.
nlohmann::ordered_json toJson(const SessionLocation& location);
void fromJson(const nlohmann::json& json, SessionLocation& location);

}  // namespace glim
