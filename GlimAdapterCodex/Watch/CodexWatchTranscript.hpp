#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Subagents/SubagentRecord.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimSystem/Time/Date.hpp"

// The Watch evidence of a Codex session: its rollout and those of its linked subagents, read
// within 4 MiB, up to a checkpoint. Prompts, shell commands (plain or in a script), patches and
// their reported results become observations; a call keeps one result, the first final one (an
// end event) when there is one. Codex 0.169.0 writes no user_message, exec_command_end or
// patch_apply_end: its completed UserMessage, CommandExecution and FileChange items stand in for
// them, and older releases' records are still read.
namespace glim::codex::CodexWatchTranscript {

inline constexpr std::size_t totalBudget = 4'194'304;
inline constexpr std::size_t sessionBudgetWithSubagents = 3'145'728;
inline constexpr std::size_t sampledHead = 524'288;

// None when the session's rollout does not match it (first record, id, no parent, started by the
// checkpoint), has no owner prompt, or shows nothing but prompts. `rollouts` maps thread ids to
// rollout files. Throws CancellationError when `stop` fires and the read errors of any rollout
// but a subagent's that is too large, which is skipped.
std::optional<WatchLetterRequest> read(const std::string& rollout, const SessionID& session, Date checkpoint,
                                       const std::vector<SubagentRecord>& subagents,
                                       const std::map<std::string, std::string>& rollouts,
                                       std::stop_token stop);

// At most 12 line numbers of the new file that a unified diff touches, in the order they arise.
std::vector<std::int64_t> changedLines(const std::optional<std::string>& diff);

}  // namespace glim::codex::CodexWatchTranscript
