#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"
#include "GlimSystem/Identity/UUID.hpp"

// Bounded reads of rollout files for what the live mapping does not see: the model of a file
// followed from its end, the latest rate limits, and hand-off replies written while the
// application was away.
namespace glim::codex::RolloutScans {

inline constexpr std::int64_t turnContextChunk = 256 * 1024;
inline constexpr std::int64_t turnContextLimit = 16 * 1024 * 1024;
inline constexpr std::int64_t usageLimit = 512 * 1024;
inline constexpr std::size_t usageFiles = 12;
inline constexpr std::int64_t handoffFileLimit = 96 * 1024 * 1024;

// The model and effort of the file's last "turn_context" that names a model.
std::optional<CodexBook::Model> lastTurnContext(const std::string& path,
                                                std::int64_t chunk = turnContextChunk,
                                                std::int64_t limit = turnContextLimit);
// The time of the file's last record that carries one.
std::optional<Date> lastRecordTime(const std::string& path, std::int64_t limit = usageLimit);
// The rate limits of the file's last "token_count" record that has any; `now` dates a record
// without a timestamp.
std::optional<UsageSnapshot> latestUsage(const std::string& path, Date now, std::int64_t limit = usageLimit);
// The newest snapshot of the most recently changed rollouts.
std::optional<UsageSnapshot> newestUsage(const std::string& sessionsRoot, Date now);

// The reply of each hand-off found in its session's rollout: the last agent message of the
// "task_complete" that followed the stop hook's prompt and carries the hand-off's completion time.
// Files are read line by line; a larger file than the limit, or a link, is skipped.
std::map<UUID, OutputEntry> handoffReplies(const std::string& sessionsRoot,
                                           const std::vector<AwayHandoff>& handoffs,
                                           std::stop_token stopToken = {});

}  // namespace glim::codex::RolloutScans
