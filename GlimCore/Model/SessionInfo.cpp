/*
 * Derives a project path and a location from what is known of a session at its start, and converts
 * that record to and from JSON. The methods leave the session unchanged and return new values.
 * Both projectPath() and location() read the directory and repository root, so after a move they
 * must be called on the copy that moved() returns.
 */
#include "GlimCore/Model/SessionInfo.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/UrlJson.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

std::string SessionInfo::projectPath() const {
    // Preferring the root lets sessions started in /a/repo/src and /a/repo/docs share the project
    // /a/repo.
    const sys::Url& url = repositoryRoot ? *repositoryRoot : workingDirectory;
    // Resolved while still escaped, so an escaped slash or dot never becomes a component.
    const std::string standardized = sys::standardizePath(url.path);
    // For /work/a%2Fb/../c the ".." removes a%2Fb whole and leaves /work/c; decoding first would
    // give /work/a/b/../c and so /work/a/c. If decoding fails, the path is returned still escaped.
    return sys::percentDecode(standardized).value_or(standardized);
}

SessionInfo SessionInfo::moved(sys::Url newWorkingDirectory,
                               std::optional<sys::Url> newRepositoryRoot) const {
    SessionInfo copy = *this;
    copy.workingDirectory = std::move(newWorkingDirectory);
    // Replaced even when the new root is absent: keeping the old one would leave projectPath()
    // naming the repository the session has left.
    copy.repositoryRoot = std::move(newRepositoryRoot);
    return copy;
}

SessionLocation SessionInfo::location() const {
    return SessionLocation{
        .workingDirectory = workingDirectory, .host = host, .repositoryRoot = repositoryRoot};
}

nlohmann::ordered_json toJson(const SessionInfo& info) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = toJson(info.id);
    json::setOptional(json, "host", info.host);
    json["workingDirectory"] = toJson(info.workingDirectory);
    if (info.repositoryRoot) json["repositoryRoot"] = toJson(*info.repositoryRoot);
    json["startedAt"] = json::encode(info.startedAt);
    json::setOptional(json, "displayHint", info.displayHint);
    json::setOptional(json, "title", info.title);
    json::setOptional(json, "parentSessionID", info.parentSessionID);
    json::setOptional(json, "resume", info.resume);
    json["startObserved"] = info.startObserved;
    return json;
}

void fromJson(const nlohmann::json& json, SessionInfo& info) {
    // The whole value is built before it is assigned, so a field that fails to decode leaves info
    // as it was. Designated initializers must follow the order in which the struct declares its
    // fields.
    info = SessionInfo{
        .id = json::required<SessionID>(json, "id"),
        .host = json::optional<SessionHost>(json, "host"),
        .workingDirectory = requiredUrl(json, "workingDirectory"),
        .repositoryRoot = optionalUrl(json, "repositoryRoot"),
        .startedAt = json::required<Date>(json, "startedAt"),
        .displayHint = json::optional<std::string>(json, "displayHint"),
        .title = json::optional<std::string>(json, "title"),
        .parentSessionID = json::optional<SessionID>(json, "parentSessionID"),
        .resume = json::optional<ResumeInvocation>(json, "resume"),
        .startObserved = json::optional<bool>(json, "startObserved").value_or(false),
    };
}

}  // namespace glim
