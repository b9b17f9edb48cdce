#pragma once

#include <optional>
#include <string>

// The title Claude Code generated for a session, read from its transcript.
namespace glim::claude::TranscriptTitle {

// The trimmed title of the newest title line within the scan budget. Nothing when that line
// does not decode, carries no title or only white space; older title lines are not consulted.
std::optional<std::string> title(const std::string& transcriptPath);

}  // namespace glim::claude::TranscriptTitle
