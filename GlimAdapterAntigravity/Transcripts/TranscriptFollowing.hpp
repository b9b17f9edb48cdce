#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimCore/Files/JSONLTailer.hpp"

// Where the adapter starts and resumes reading a conversation's transcript.
namespace glim::agy::TranscriptFollowing {

inline constexpr std::size_t followedLimit = 16;
inline constexpr int scanLimit = 64;
inline constexpr std::uint64_t lineEndWindow = 65'536;
// A backlog larger than this is never replayed.
inline constexpr std::uint64_t replayLimit = 8 * 1024 * 1024;
// The longest transcript line that is read, its line feed included; a longer one is skipped.
inline constexpr std::size_t lineLimit = 8 * 1024 * 1024;

struct SavedOffset {
    std::uint64_t offset = 0;
    AntigravityTranscript::FileIdentity identity{};

    bool operator==(const SavedOffset&) const = default;
};

// Offsets of transcripts no longer followed, the newest `limit` kept. Not thread-safe: the
// adapter's lock guards it.
class RecentOffsets {
public:
    static constexpr std::size_t defaultLimit = 256;

    explicit RecentOffsets(std::size_t limit = defaultLimit) : limit_(limit) {}

    void remember(const std::string& conversation, std::uint64_t offset,
                  AntigravityTranscript::FileIdentity identity);
    std::optional<SavedOffset> take(const std::string& conversation);
    bool contains(const std::string& conversation) const { return values_.contains(conversation); }

private:
    std::size_t limit_;
    std::deque<std::string> order_;
    std::map<std::string, SavedOffset> values_;
};

// A saved offset of the same file within the replay limit; else the whole of a small transcript
// begun since `since`; else its end.
JSONLTailer::StartPosition startPosition(const std::optional<Date>& created, std::uint64_t size, Date since,
                                         const std::optional<std::uint64_t>& saved, bool identityChanged);

// Just past the last line feed in the file's last `window` bytes; 0 for an empty file or a small
// one without a line feed; nothing when it cannot be read or a large one has none there.
std::optional<std::uint64_t> lastLineEnd(const std::string& path, std::uint64_t size, std::uint64_t window);

}  // namespace glim::agy::TranscriptFollowing
