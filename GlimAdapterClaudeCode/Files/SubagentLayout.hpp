#pragma once

#include <optional>
#include <string>

// Where Claude Code keeps a session's subagents: for the transcript DIR/ID.jsonl, the folder
// DIR/ID/subagents/ holding agent-AGENT.jsonl and agent-AGENT.meta.json for each subagent.
namespace glim::claude::SubagentLayout {

inline constexpr const char* agentPrefix = "agent-";
inline constexpr const char* metaSuffix = ".meta.json";
inline constexpr const char* transcriptSuffix = ".jsonl";

// Absent when the root transcript does not end in ".jsonl".
std::optional<std::string> folder(const std::string& rootTranscript);

// The subagent's own transcript; absent as for folder, and for an agent identifier that is empty
// or holds a "/" or a NUL, which would name a file elsewhere.
std::optional<std::string> transcript(const std::string& rootTranscript, const std::string& agent);

}  // namespace glim::claude::SubagentLayout
