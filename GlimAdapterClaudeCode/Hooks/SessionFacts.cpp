/*
 * Builds the directory, resume, transcript and location facts of a session from one hook payload,
 * keeping no state between calls. sessionInfo and sessionLocation both get their directory from
 * workingDirectory, which relies on directoryURL, so for the same inputs the two records name the
 * same place. A session counts as the root when its native identifier equals the payload's session
 * identifier, and otherwise as a child of that session.
 */
#include "GlimAdapterClaudeCode/Hooks/SessionFacts.hpp"

#include "GlimAdapterClaudeCode/Files/SubagentLayout.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

namespace glim::claude::SessionFacts {
namespace {

constexpr std::size_t surfaceIdentifierLength = 8;

std::optional<sys::Url> urlOfPath(const std::string& path) {
    const std::optional<std::string> text = sys::fileURL(path);
    return text ? sys::parseUrl(*text) : std::nullopt;
}

}  // namespace

std::optional<sys::Url> directoryURL(const std::string& path, const std::string& currentDirectory) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // "src" under "/work" becomes "/work/src". The join comes first so that standardising sees the
    // whole path.
    const std::string absolute = path.starts_with('/') ? path : currentDirectory + "/" + path;
    return urlOfPath(sys::standardizePath(absolute));
}

sys::Url workingDirectory(const hooks::HookPayload& payload, const std::string& currentDirectory) {
    // A `cwd` that is present but empty or holds a NUL falls through to the process's directory,
    // just as a missing one does.
    if (payload.cwd) {
        if (std::optional<sys::Url> url = directoryURL(*payload.cwd, currentDirectory)) return *url;
    }
    if (std::optional<sys::Url> url = directoryURL(currentDirectory, "/")) return *url;
    // Reached only when both directories were rejected; this last resort lets callers rely on
    // always getting a URL.
    return *sys::parseUrl("file:///");
}

std::optional<ResumeInvocation> resumeInvocation(const std::string& sessionID, const sys::Url& directory) {
    if (sessionID.empty()) return std::nullopt;
    return ResumeInvocation{
        .executable = "claude", .arguments = {"--resume", sessionID}, .workingDirectory = directory};
}

std::optional<std::string> sessionTranscriptPath(const hooks::HookPayload& payload,
                                                 const std::string& native) {
    // The root's path is handed on as it came, so it may be absent.
    if (native == payload.sessionID) return payload.transcriptPath;
    if (payload.agentTranscriptPath && !payload.agentTranscriptPath->empty())
        return payload.agentTranscriptPath;
    // Only a subagent's stop names its transcript; its other hooks carry the root's.
    if (!payload.transcriptPath || native != payload.agentID) return std::nullopt;
    // At this point `native` is the payload's agent identifier, so the path is derived for the
    // very subagent the payload speaks of.
    return SubagentLayout::transcript(*payload.transcriptPath, native);
}

SessionInfo sessionInfo(const hooks::HookPayload& payload, const SessionID& session, bool startObserved,
                        Date now, const std::string& currentDirectory) {
    const bool isRoot = session.native == payload.sessionID;
    SessionInfo info;
    info.id = session;
    info.workingDirectory = workingDirectory(payload, currentDirectory);
    // Needs the working directory set just above, since the repository is looked up from it.
    info.repositoryRoot = glim::repositoryRoot(info.workingDirectory);
    info.startedAt = now;
    info.displayHint = isRoot ? payload.permissionMode : payload.agentType;
    if (isRoot) {
        // Only a root gets a resume command; a subagent is tied to its root by the parent
        // identifier instead, under the same harness.
        info.resume = resumeInvocation(payload.sessionID, info.workingDirectory);
    } else {
        info.parentSessionID = SessionID{session.harness, payload.sessionID};
    }
    info.startObserved = startObserved;
    return info;
}

SessionLocation sessionLocation(const hooks::HookPayload& payload, std::optional<SessionHost> host,
                                const std::string& currentDirectory) {
    SessionLocation location;
    location.workingDirectory = workingDirectory(payload, currentDirectory);
    location.host = std::move(host);
    // The cut counts graphemes: "0123456789ab" reads "Claude Code session 01234567".
    location.surface =
        "Claude Code session " + sys::prefixGraphemes(payload.sessionID, surfaceIdentifierLength);
    return location;
}

}  // namespace glim::claude::SessionFacts
