#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Subagents/SubagentRecord.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimSystem/Time/Date.hpp"

// The evidence of a Claude Code session for a Watch letter, read from its transcript and those of
// its subagents within one byte budget: the owner's first prompt as the task, later prompts,
// shell commands, file changes and their reported results in time order, and notes on what the
// reading left out. The transcripts are another program's format: only the keys used here are
// read, and a line without them is skipped. Nothing is written.
namespace glim::claude::WatchTranscript {

inline constexpr std::size_t totalBudget = 4'194'304;
inline constexpr std::size_t rootLimitBesideSubagents = 3'145'728;
inline constexpr std::size_t longestHead = 524'288;
inline constexpr std::size_t mostPatchLines = 12;

// Nothing when the root transcript is missing or ineligible, holds no owner prompt, or the
// evidence has no command or change. Throws WatchLetterRequestFailure::evidenceTooLarge when the
// root is sampled and its head holds no owner prompt, sys::SystemError on a read error and
// CancellationError when `stop` fires (checked before every file and line).
std::optional<WatchLetterRequest> letterRequest(const std::string& transcript, const SessionID& session,
                                                Date through, const std::vector<SubagentRecord>& subagents,
                                                std::stop_token stop = {});

// The file and the new lines (at most mostPatchLines) of a "toolUseResult" carrying a
// structured patch; nothing without a string "filePath", an array "structuredPatch" or any added
// line in a hunk whose "newStart" is a whole number from 1 to 10,000,000.
std::optional<WatchLetter::Location> patchLocation(const nlohmann::json& toolUseResult);

}  // namespace glim::claude::WatchTranscript
