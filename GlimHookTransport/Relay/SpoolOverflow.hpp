#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "GlimHookTransport/Relay/SpoolFile.hpp"

namespace glim::hooks {

// Records that could not wait for a busy spool: each is written whole into a file of its own in a
// folder beside the spool, and folded into the spool, oldest first, by the next writer that holds
// the spool's lock (a relay, or the hook source while records wait). So the spool stays the one
// stream the readers follow, and a record is never lost to a lock held by someone else.
namespace SpoolOverflow {

// The spool's path with its extension replaced by ".d" ("events/pi.jsonl" gives "events/pi.d").
std::string folder(std::string_view spoolPath);

// The file name of a record: its "received_at" text, "-", its "event_id" and ".json", so that
// names sort by time.
std::string recordName(std::string_view receivedAt, std::string_view eventID);

// Writes one spool line (line feed included) under `name` in the folder (made 0700): through a
// temporary name starting with ".", mode 0600, never through a link, and renamed into place only
// once whole, so a writer killed midway leaves nothing that is read. Throws AdapterError::io.
void write(std::string_view spoolPath, const std::string& name, std::string_view line);

// Whether records wait in the folder.
bool hasRecords(std::string_view spoolPath);

// Records that cannot be folded in: one that could not be removed from the folder once in the
// spool would be appended again at every fold.
struct Stuck {
    // The entry whose change may end it: the folder, or the record that cannot be removed.
    std::string entry;
    // What is wrong and what to do.
    std::string problem;

    bool operator==(const Stuck&) const = default;
};

// What a fold left in the folder.
struct Folded {
    // More records wait than one fold takes.
    bool moreWait = false;
    // None is folded in from the first record that could not be removed afterwards.
    std::optional<Stuck> stuck;

    bool operator==(const Folded&) const = default;
};

// Under the spool's lock, after its tail was repaired to `validLength`: appends the waiting records
// named before `before` (every one, when absent) in name order, at most 256 at once so that a
// writer still returns promptly, deleting each once it is in the spool, and removes the folder once
// it is empty. A file that is not a whole record of this user is kept under a name starting with
// "." (and so never read again), and a temporary file of a writer that died long ago goes. A record
// is appended only where it can be removed then (the folder can be written, the file is neither
// immutable nor append-only); one whose removal fails all the same is cut off the spool again. When
// more records wait, a writer puts its own record beside them rather than after them, so that the
// spool stays in "received_at" order; when they are stuck, it appends its own. Throws what appending
// throws.
Folded foldInto(SpoolFile& spool, off_t& validLength, std::optional<std::string_view> before = std::nullopt);

}  // namespace SpoolOverflow

}  // namespace glim::hooks
