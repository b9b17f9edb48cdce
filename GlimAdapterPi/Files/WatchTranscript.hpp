#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimSystem/Time/Date.hpp"

// The evidence of a pi session for a Watch letter, read from its session file. The file is a tree
// (every record names its parent), so only the branch that ends at the last record written by the
// checkpoint is read: the owner's first prompt as the task, later prompts, bash commands, edits and
// writes and their results, and notes on what the reading left out. Nothing is written.
namespace glim::pi::WatchTranscript {

inline constexpr std::size_t readLimit = 4'194'304;
inline constexpr std::size_t headSize = 524'288;

inline constexpr std::string_view branchTooLargeText =
    "The recorded pi branch is too large to link its recent work to a user prompt within the Watch read "
    "limit.";

// Nothing when the file is missing or unusable (no header of this session by the checkpoint, a
// repeated id, a cycle, a missing parent in a whole reading), holds no owner prompt or no command
// or change. Throws WatchLetterRequestFailure::evidenceTooLarge when a sampled tail holds no
// record, AdapterError::io branchTooLargeText when a sampled branch has no prompt,
// sys::SystemError on a read error and CancellationError when `stop` fires (checked per line).
std::optional<WatchLetterRequest> letterRequest(const std::string& file, const SessionID& session,
                                                Date completedAt, std::stop_token stop = {});

}  // namespace glim::pi::WatchTranscript
