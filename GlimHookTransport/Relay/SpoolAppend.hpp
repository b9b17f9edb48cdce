#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace glim::hooks::HookRelay {

enum class AnsweredLive { no, yes };

// Appends one record (a fresh event id, the time now, the payload and, when answered live,
// "answered_live": true) as one line to the spool, under an exclusive flock that is retried with
// a growing pause (1 ms doubling to 32 ms, spread at random) for up to `lockWait` from the stamp.
// When the lock stays busy, the record is written whole beside the spool instead (SpoolOverflow),
// to be folded in by the next writer that holds the lock; a writer that holds it folds older
// waiting records in before its own, and writes its own beside them too while older ones still wait
// (more than one fold takes), so the spool stays in "received_at" order; records that cannot be
// folded in (SpoolOverflow::Stuck) do not hold its own back. A tail without a line feed, left by a
// writer that died mid-write, is cut off first, however long it is. The spool ends either with the
// whole new record or without
// any of it; a record longer than longestSpoolLine, or nesting deeper than the reader parses, is
// refused before the spool is touched. The spool must be a regular file of this user, opened
// without following a link; anything else is refused and left as it is. Failures are
// AdapterError::io with a sentence naming the spool, the system's reason and what to do; the
// spool's folder is created 0700.
void appendToSpool(const nlohmann::ordered_json& payload, const std::string& spoolPath,
                   std::chrono::milliseconds lockWait, AnsweredLive answeredLive);

}  // namespace glim::hooks::HookRelay
