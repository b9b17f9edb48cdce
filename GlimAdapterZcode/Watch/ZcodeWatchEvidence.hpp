#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"

// The Watch evidence of a ZCode session, rebuilt from the hook spool the relay wrote: ZCode keeps
// no transcript of its own that we read. The latest conversation (from its last startup or clear)
// gives the owner's first prompt as the task, and later prompts, shell commands and requested file
// changes with their results as observations. Reads the spool alone, on the caller's thread.
namespace glim::zcode::ZcodeWatchEvidence {

const std::vector<std::string>& evidenceLimits();

// Nothing without a task or without any command or change. Throws CancellationError, checked
// before each line, when `stopToken` fires.
std::optional<WatchLetterRequest> spoolLetterRequest(const std::string& spool, const SessionID& session,
                                                     Date completedAt, std::stop_token stopToken);
// A shell call's command, else one observation per proposed file change.
std::vector<WatchLetterRequest::Observation> callObservations(const hooks::HookPayload& payload,
                                                              const std::string& callID);
WatchLetterRequest::Observation changeObservation(const ApprovalFileChange& change,
                                                  const std::string& callID);

}  // namespace glim::zcode::ZcodeWatchEvidence
