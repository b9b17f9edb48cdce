#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::sys {

// One open regular file of another program's, read within stated bounds. Paths to such files
// arrive from outside (hook payloads, transcripts), so opening never blocks on a FIFO or a
// device, and a transcript is never reached through a symbolic link of its own. Reads go to
// offsets of the one descriptor, so a file swapped in at the path meanwhile is never read.
class RegularFile {
public:
    // Whether a symbolic link as the path's final component is followed or refused.
    enum class FinalLink { follow, refuse };

    // What identifies one version of a file's contents between two reads.
    struct Stamp {
        std::uint64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        ino_t inode = 0;
        dev_t device = 0;

        bool operator==(const Stamp&) const = default;
    };

    // Nothing when the path is missing, cannot be opened, or is not a regular file (a refused
    // link included). An entry that is there and never serves (a named pipe, a folder, a device,
    // a socket, a refused link) is said in the log the first time its path is refused.
    static std::optional<RegularFile> open(const std::string& path, FinalLink finalLink);
    // The file at `parts` below `root`, reached as openLinkFree reaches it: through no symbolic link
    // anywhere. Nothing when that open fails or finds no regular file.
    static std::optional<RegularFile> openLinkFree(const std::string& root,
                                                   const std::vector<std::string>& parts);

    const Stamp& stamp() const { return stamp_; }
    uid_t owner() const { return owner_; }

    // The whole file; nothing when it holds more than maximumBytes or a read fails.
    std::optional<std::string> readAll(std::size_t maximumBytes) const;
    // Up to `length` bytes from `offset` (fewer at the end of the file); nothing on a read error.
    std::optional<std::string> readAt(std::uint64_t offset, std::size_t length) const;
    // As readAt, for callers that pass a read error on: throws SystemError.
    std::string read(std::uint64_t offset, std::size_t length) const;
    // The newest non-empty line that `accepts` takes, read backwards from the end within
    // byteBudget in chunks of chunkSize; nothing when none within the budget is accepted.
    std::optional<std::string> newestLine(std::int64_t byteBudget, std::int64_t chunkSize,
                                          const std::function<bool(std::string_view line)>& accepts) const;

private:
    RegularFile(FileDescriptor file, Stamp stamp, uid_t owner)
        : file_(std::move(file)), stamp_(stamp), owner_(owner) {}
    static std::optional<RegularFile> ofDescriptor(FileDescriptor file);

    FileDescriptor file_;
    Stamp stamp_;
    uid_t owner_;
};

}  // namespace glim::sys
