#pragma once

#include <optional>
#include <string>

// The title Codex keeps for a thread in its "session_index.jsonl": the newest line naming it.
namespace glim::codex::SessionIndexTitle {

// Only the last 256 KiB of the index are read; none for an empty identifier, a missing or
// unreadable index, or a newest line without a usable "thread_name".
std::optional<std::string> title(const std::string& indexPath, const std::string& threadID);

}  // namespace glim::codex::SessionIndexTitle
