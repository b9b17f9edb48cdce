#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace glim::sys {

// How a caller opens a path. Whether the entry there serves it is judged the way that open goes,
// so that a wait for the path agrees with the open it waits for.
enum class EntryUse {
    // Opened as a regular file, through symbolic links.
    regularFile,
    // Opened as a folder, never through a symbolic link.
    folderItself,
    // Bound as a Unix socket, never through a symbolic link: nothing there, or a stale socket that
    // the binder removes first.
    socket,
};

// What kind of entry a mode names, as a sentence says it: "a folder", "a named pipe", "a device".
std::string_view entryKind(mode_t mode);

// Why the entry at `path`, of `kind`, was not read where a file is wanted, and what to do.
std::string notAFileSentence(std::string_view path, std::string_view kind);

// Says `sentence` about the entry at `path` in the log the first time this process says anything of
// that path: a path read again and again is refused each time but said once.
void sayOddEntryOnce(const std::string& path, std::string_view sentence);

// Whether what stands at `path` serves `use` now (for a socket, also when nothing stands there).
bool entryServes(std::string_view path, EntryUse use);

// When something stands at `path` that does not serve `use` (a dangling link, a file where a
// folder is wanted): one sentence that says what is there and what to do. Nullopt when the entry
// serves or nothing stands there.
std::optional<std::string> entryProblem(std::string_view path, EntryUse use);

}  // namespace glim::sys
