#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// What is known of a session when it starts; carried by its start event and kept by its agent.
struct SessionInfo {
    SessionID id{};
    std::optional<SessionHost> host{};
    sys::Url workingDirectory{};               // a file URL
    std::optional<sys::Url> repositoryRoot{};  // a file URL
    Date startedAt{};
    std::optional<std::string> displayHint{};
    std::optional<std::string> title{};
    std::optional<SessionID> parentSessionID{};  // for a subagent, the session that started it
    std::optional<ResumeInvocation> resume{};
    // The adapter saw the start itself; a replayed start never counts as observed.
    bool startObserved = false;

    // The path the project is known by: the repository root, else the working directory, with
    // "." and ".." resolved and escapes decoded.
    std::string projectPath() const;
    SessionInfo moved(sys::Url newWorkingDirectory, std::optional<sys::Url> newRepositoryRoot) const;
    // The working directory, host and repository root; nothing of a pane, surface or thread.
    SessionLocation location() const;

    bool operator==(const SessionInfo&) const = default;
};

// The ten keys in field order, absent fields left out; "id", "workingDirectory" and "startedAt"
// are required, and a missing "startObserved" reads as false.
nlohmann::ordered_json toJson(const SessionInfo& info);
void fromJson(const nlohmann::json& json, SessionInfo& info);

}  // namespace glim
