#pragma once

#include "GlimCore/Usage/UsageSnapshot.hpp"
#include "GlimSystem/Files/RegularFile.hpp"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace glim::claude {

// Reads the cached usage limits out of Claude Code's global state file for the usage poll.
// The file runs to several MiB and the poll comes every few seconds, so an unchanged file
// (same size, modification time and inode as at the last successful decode) is not parsed
// again. Thread-safe; the lock guards only the remembered result, never the read.
class ClaudeUsageReader {
public:
    // Larger state files are refused rather than read into memory.
    static constexpr std::size_t maximumFileSize = std::size_t{64} << 20;

    explicit ClaudeUsageReader(std::string path) : path_(std::move(path)) {}

    // Nothing when the file is missing, unreadable, not a regular file, over the size cap,
    // does not decode or holds no limit. A final symbolic link is followed: the file lives
    // in the user's home, where links to a dotfile store are common.
    std::optional<UsageSnapshot> read();

    const std::string& path() const { return path_; }

private:
    struct Decoded {
        sys::RegularFile::Stamp stamp;
        std::optional<UsageSnapshot> snapshot;
    };

    const std::string path_;
    std::mutex mutex_;
    std::optional<Decoded> lastDecoded_;
};

}  // namespace glim::claude
