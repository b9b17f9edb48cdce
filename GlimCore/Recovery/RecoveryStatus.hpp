#pragma once

#include <string>
#include <vector>

#include "GlimCore/Recovery/RecoveryJobSnapshot.hpp"

// What the interface reads and steers of the recovery worker's jobs, given the recovery
// directory; no worker is needed. Reading errors (sys::SystemError, DecodingError) are thrown
// unchanged.
namespace glim::recovery {

// Every job of sessions.json as the interface shows it, in no particular order; no file is none.
std::vector<RecoveryJobSnapshot> jobSnapshots(const std::string& directory);

// Two lines per job, sorted by provider, then session, by UTF-8 bytes:
//   "pi b  waiting  attempt 1/3  2026-03-01T14:05:00Z" (or "awaiting reported reset")
//   "  <detail>"
// No jobs give the empty text.
std::string statusText(const std::string& directory);

// Cancels the waiting and needs-reset jobs of the given native sessions; a continuation already
// sent cannot be called back. Never waits for the lock: sys::FileLockBusyError while it is held,
// RecoveryDocument::LockFileError when the lock file cannot be opened. A missing recovery
// directory, or identifiers matching no scheduled job, change nothing.
void cancelByOwner(const std::vector<std::string>& sessions, const std::string& directory);

}  // namespace glim::recovery
