/*
 * Fills gaps in a session's location from other knowledge of the session, and converts the
 * location to and from JSON. Only the working directory is required on reading.
 */
#include "GlimCore/Model/SessionLocation.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/UrlJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

SessionLocation SessionLocation::withFallbacks(const std::optional<SessionHost>& fallbackHost,
                                               const std::optional<sys::Url>& fallbackRepositoryRoot) const {
    // Host and repository root are filled independently, so a location with its own host but no
    // root keeps that host and takes the fallback root. An absent fallback leaves the gap open.
    // The pane, surface and editor thread have no fallback and stay as they are.
    SessionLocation copy = *this;
    if (!copy.host) copy.host = fallbackHost;
    if (!copy.repositoryRoot) copy.repositoryRoot = fallbackRepositoryRoot;
    return copy;
}

nlohmann::ordered_json toJson(const SessionLocation& location) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["workingDirectory"] = toJson(location.workingDirectory);
    json::setOptional(json, "host", location.host);
    if (location.repositoryRoot) json["repositoryRoot"] = toJson(*location.repositoryRoot);
    json::setOptional(json, "paneIdentifier", location.paneIdentifier);
    json::setOptional(json, "surface", location.surface);
    if (location.editorThreadURL) json["editorThreadURL"] = toJson(*location.editorThreadURL);
    return json;
}

void fromJson(const nlohmann::json& json, SessionLocation& location) {
    // Assigned only once every field has been read, so a failed read does not leave a mix of old
    // and new fields in location.
    location = SessionLocation{
        .workingDirectory = requiredUrl(json, "workingDirectory"),
        .host = json::optional<SessionHost>(json, "host"),
        .repositoryRoot = optionalUrl(json, "repositoryRoot"),
        .paneIdentifier = json::optional<std::string>(json, "paneIdentifier"),
        .surface = json::optional<std::string>(json, "surface"),
        .editorThreadURL = optionalUrl(json, "editorThreadURL"),
    };
}

}  // namespace glim
