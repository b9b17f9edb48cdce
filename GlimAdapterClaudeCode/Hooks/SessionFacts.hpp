#pragma once

#include <optional>
#include <string>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

// The small rules that turn what a Claude Code payload says about its session into the core's
// records. Only sessionInfo touches the file system, through the repository root; the rest is
// pure.
namespace glim::claude::SessionFacts {

// The file URL of a directory path, standardised; a relative path is taken from
// `currentDirectory`. Absent for an empty path or one that holds a NUL.
std::optional<sys::Url> directoryURL(const std::string& path, const std::string& currentDirectory);

// The payload's `cwd` as a file URL, else `currentDirectory` (the process's own).
sys::Url workingDirectory(const hooks::HookPayload& payload, const std::string& currentDirectory);

// "claude --resume <id>" in the directory; absent for an empty identifier.
std::optional<ResumeInvocation> resumeInvocation(const std::string& sessionID, const sys::Url& directory);

// The root session's transcript, or a subagent's own: named by the payload, else found beside the
// root's transcript.
std::optional<std::string> sessionTranscriptPath(const hooks::HookPayload& payload,
                                                 const std::string& native);

// The start record of a session first seen in `payload`; `session` is the event's session, a
// subagent when its native identifier differs from the payload's session identifier.
SessionInfo sessionInfo(const hooks::HookPayload& payload, const SessionID& session, bool startObserved,
                        Date now, const std::string& currentDirectory);

// Where the owner answers a request in Claude Code itself.
SessionLocation sessionLocation(const hooks::HookPayload& payload, std::optional<SessionHost> host,
                                const std::string& currentDirectory);

}  // namespace glim::claude::SessionFacts
