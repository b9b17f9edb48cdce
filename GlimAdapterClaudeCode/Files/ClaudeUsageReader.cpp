/*
 * Opens the file on every call, but decodes it only when its stamp differs from the remembered
 * one; the lock is taken once to compare and once to store.
 */
#include "GlimAdapterClaudeCode/Files/ClaudeUsageReader.hpp"

#include "GlimAdapterClaudeCode/Files/ClaudeState.hpp"

namespace glim::claude {

std::optional<UsageSnapshot> ClaudeUsageReader::read() {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path_, sys::RegularFile::FinalLink::follow);
    if (!file || file->stamp().size > maximumFileSize) return std::nullopt;
    {
        const std::lock_guard lock(mutex_);
        if (lastDecoded_ && lastDecoded_->stamp == file->stamp()) return lastDecoded_->snapshot;
    }
    const std::optional<std::string> bytes = file->readAll(maximumFileSize);
    if (!bytes) return std::nullopt;
    const std::optional<ClaudeState> state = ClaudeState::decode(*bytes);
    // A half-written file fails to decode and is tried again at the next poll.
    if (!state) return std::nullopt;
    std::optional<UsageSnapshot> snapshot = state->snapshot();
    const std::lock_guard lock(mutex_);
    // A file that decodes without any limit is remembered too, so its empty answer is reused until
    // the stamp changes.
    lastDecoded_ = Decoded{file->stamp(), snapshot};
    return snapshot;
}

}  // namespace glim::claude
