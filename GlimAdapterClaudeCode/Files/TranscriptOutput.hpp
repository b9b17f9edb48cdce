#pragma once

#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The latest thing the agent said in a Claude Code transcript, for the session's output log.
namespace glim::claude::TranscriptOutput {

// The newest candidate line within the scan budget, read with `entry` at the ordinary output
// bound. Nothing when that line is the owner's prompt (the agent has said nothing since), does
// not decode or has no text; older lines are not consulted.
std::optional<OutputEntry> latest(const std::string& transcriptPath, Date fallbackDate);

// One line as a final assistant entry: its text blocks joined by line feeds, trimmed, and
// normalised and cut to `limit` characters, dated by its timestamp or else `fallbackDate`.
// Nothing unless the line is an assistant record with text.
std::optional<OutputEntry> entry(std::string_view line, Date fallbackDate, std::size_t limit);

// An assistant line with a text block, or a prompt the owner typed (neither a tool result nor
// a meta line). Matches raw bytes, so a line written with spaces after its colons never passes.
bool isCandidate(std::string_view line);

// Whether the raw line holds the quoted word "assistant".
bool mentionsAssistant(std::string_view line);

}  // namespace glim::claude::TranscriptOutput
