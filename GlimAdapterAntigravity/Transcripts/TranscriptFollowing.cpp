/*
 * Chooses where tailing of a transcript begins and remembers offsets so that a conversation can be
 * resumed. RecentOffsets holds its keys twice, in a map for lookup and in a queue for age, and
 * both must change together. The free functions keep no state.
 */
#include "GlimAdapterAntigravity/Transcripts/TranscriptFollowing.hpp"

#include <algorithm>

#include "GlimSystem/Files/RegularFile.hpp"

namespace glim::agy::TranscriptFollowing {

void RecentOffsets::remember(const std::string& conversation, std::uint64_t offset,
                             AntigravityTranscript::FileIdentity identity) {
    // Removing the old queue entry makes the conversation the newest again and keeps its key in
    // the queue once; a leftover entry would later evict the fresh offset.
    if (values_.contains(conversation)) order_.erase(std::find(order_.begin(), order_.end(), conversation));
    values_[conversation] = SavedOffset{offset, identity};
    order_.push_back(conversation);
    if (order_.size() > limit_) {
        values_.erase(order_.front());
        order_.pop_front();
    }
}

// Taking an offset also removes it, so a second take finds nothing until it is remembered again.
std::optional<SavedOffset> RecentOffsets::take(const std::string& conversation) {
    const auto found = values_.find(conversation);
    if (found == values_.end()) return std::nullopt;
    SavedOffset saved = found->second;
    values_.erase(found);
    order_.erase(std::find(order_.begin(), order_.end(), conversation));
    return saved;
}

JSONLTailer::StartPosition startPosition(const std::optional<Date>& created, std::uint64_t size, Date since,
                                         const std::optional<std::uint64_t>& saved, bool identityChanged) {
    if (identityChanged) return JSONLTailer::End{};
    if (saved) {
        // A file shorter than the saved offset has shrunk. That is tested first because the
        // unsigned subtraction would wrap.
        if (size >= *saved && size - *saved <= replayLimit) return JSONLTailer::Offset{*saved};
        return JSONLTailer::End{};
    }
    if (created && *created >= since && size <= replayLimit) return JSONLTailer::Beginning{};
    return JSONLTailer::End{};
}

std::optional<std::uint64_t> lastLineEnd(const std::string& path, std::uint64_t size, std::uint64_t window) {
    if (size == 0) return 0;
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::refuse);
    if (!file) return std::nullopt;
    const std::uint64_t start = size < window ? 0 : size - window;
    const std::optional<std::string> bytes = file->readAt(start, static_cast<std::size_t>(size - start));
    // A short read means the file changed meanwhile, and a position worked out from it could be
    // wrong.
    if (!bytes || bytes->size() != size - start) return std::nullopt;
    const std::size_t newline = bytes->rfind('\n');
    if (newline == std::string::npos) return size <= window ? std::optional<std::uint64_t>(0) : std::nullopt;
    // With size 100000 and window 65536 the read starts at 34464, so a line feed at index 10 gives
    // 34475.
    return start + newline + 1;
}

}  // namespace glim::agy::TranscriptFollowing
