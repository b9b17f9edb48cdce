#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace glim::sys {

// What to do when the target path is a symbolic link.
enum class FollowSymlink {
    no,   // replace the link itself with a regular file
    yes,  // write the file the link points to, keeping the link
};

// Whether the new contents are flushed to the disk before the call returns.
enum class FlushToDisk {
    yes,  // they survive a power loss once the call returns
    // Readers still see the old or the new contents whole, but a power loss may bring back the old:
    // for small summaries rewritten every few seconds, which should not cost two disk flushes each.
    no,
};

struct AtomicWriteOptions {
    mode_t mode = 0600;
    FollowSymlink followSymlink = FollowSymlink::no;
    FlushToDisk flush = FlushToDisk::yes;

    bool operator==(const AtomicWriteOptions&) const = default;
};

// Replaces the file at path so that readers see either the old or the new contents, never
// a mix, and (unless options.flush says no) the new contents survive a crash once this returns. The file has
// exactly options.mode whatever the umask. On failure the target is untouched, no temporary file is left
// behind, and SystemError is thrown.
void writeFileAtomically(const std::string& path, std::string_view bytes, AtomicWriteOptions options = {});

}  // namespace glim::sys
