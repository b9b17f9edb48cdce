/*
 * Works out subagent paths from the transcript's path as text alone, without looking at the disk.
 */
#include "GlimAdapterClaudeCode/Files/SubagentLayout.hpp"

#include <string_view>

namespace glim::claude::SubagentLayout {

std::optional<std::string> folder(const std::string& rootTranscript) {
    const std::string_view suffix = transcriptSuffix;
    if (!rootTranscript.ends_with(suffix)) return std::nullopt;
    // The suffix gives way to a folder: "/p/s1.jsonl" becomes "/p/s1/subagents", and agent "a1"
    // then has the transcript "/p/s1/subagents/agent-a1.jsonl".
    return rootTranscript.substr(0, rootTranscript.size() - suffix.size()) + "/subagents";
}

std::optional<std::string> transcript(const std::string& rootTranscript, const std::string& agent) {
    if (agent.empty() || agent.find('/') != std::string::npos || agent.find('\0') != std::string::npos)
        return std::nullopt;
    const std::optional<std::string> subagents = folder(rootTranscript);
    if (!subagents) return std::nullopt;
    return *subagents + "/" + agentPrefix + agent + transcriptSuffix;
}

}  // namespace glim::claude::SubagentLayout
