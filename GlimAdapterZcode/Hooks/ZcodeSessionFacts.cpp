/*
 * Derives a session's directory, info and location from a hook payload. sessionInfo and location
 * both resolve the directory through workingDirectory, so the two agree for the same payload and
 * current directory.
 */
#include "GlimAdapterZcode/Hooks/ZcodeSessionFacts.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

namespace glim::zcode::ZcodeSessionFacts {

sys::Url workingDirectory(const hooks::HookPayload& payload, const std::string& currentDirectory) {
    std::string path = currentDirectory;
    // An empty `cwd`, or one with a NUL byte, which no POSIX path can hold, leaves the current
    // directory in place. With "/a" as current directory, "b" gives "/a/b" and "/c" gives "/c".
    if (payload.cwd && !payload.cwd->empty() && payload.cwd->find('\0') == std::string::npos)
        path = payload.cwd->starts_with('/') ? *payload.cwd
                                             : appendingPathComponent(currentDirectory, *payload.cwd);
    // The added slash makes the path absolute even when the current directory is relative.
    return fileLocation(sys::standardizePath(path.starts_with('/') ? path : "/" + path));
}

SessionInfo sessionInfo(const hooks::HookPayload& payload, const SessionID& session, bool startObserved,
                        Date now, const std::string& currentDirectory) {
    SessionInfo info;
    info.id = session;
    info.workingDirectory = workingDirectory(payload, currentDirectory);
    // Looked up from the directory set just above, so that assignment has to come first.
    info.repositoryRoot = repositoryRoot(info.workingDirectory);
    info.startedAt = now;
    info.displayHint = payload.permissionMode;
    info.startObserved = startObserved;
    return info;
}

// The id is cut by graphemes, not bytes, so a character of several bytes is not split.
SessionLocation location(const hooks::HookPayload& payload, std::optional<SessionHost> host,
                         const std::string& currentDirectory) {
    SessionLocation where;
    where.workingDirectory = workingDirectory(payload, currentDirectory);
    where.host = std::move(host);
    where.surface = "ZCode session " + sys::prefixGraphemes(payload.sessionID, 8);
    return where;
}

}  // namespace glim::zcode::ZcodeSessionFacts
