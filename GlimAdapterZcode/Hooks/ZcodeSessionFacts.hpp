#pragma once

#include <optional>
#include <string>

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

// Where a ZCode session is, from what its payload says. Only sessionInfo touches the file system,
// through the repository root.
namespace glim::zcode::ZcodeSessionFacts {

// The payload's `cwd` as a standardised file URL (a relative one taken from `currentDirectory`),
// else `currentDirectory` itself.
sys::Url workingDirectory(const hooks::HookPayload& payload, const std::string& currentDirectory);
SessionInfo sessionInfo(const hooks::HookPayload& payload, const SessionID& session, bool startObserved,
                        Date now, const std::string& currentDirectory);
// Where the owner answers in ZCode itself: "ZCode session " and the first 8 characters of the id.
SessionLocation location(const hooks::HookPayload& payload, std::optional<SessionHost> host,
                         const std::string& currentDirectory);

}  // namespace glim::zcode::ZcodeSessionFacts
