#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimSystem/Time/Date.hpp"

// Antigravity's conversation transcripts on disk:
// <data root>/brain/<conversation>/.system_generated/logs/transcript_full.jsonl. Every level is
// examined with lstat and a link anywhere hides the transcript; nothing here throws, writes or
// holds state.
namespace glim::agy::AntigravityTranscript {

inline constexpr std::size_t longestLine = 1024 * 1024;
inline constexpr std::size_t shortLimit = 128;
inline constexpr std::size_t longLimit = 2000;

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

struct Found {
    std::string path{};
    std::string id{};
    Date modified{};
    std::optional<Date> created{};
    std::uint64_t size = 0;
    FileIdentity identity{};

    bool operator==(const Found&) const = default;
};

// The name when it is a UUID in its standard text form.
std::optional<std::string> validConversationID(std::string_view name);

// The conversation's transcript under the first root that has it as a regular file reached
// without links; nothing for an identifier that is no UUID.
std::optional<std::string> transcriptPath(std::string_view conversationID,
                                          const std::vector<std::string>& dataRoots);

// Transcripts modified at or after now - window, newest first (ties in root and listing order),
// at most `limit`.
std::vector<Found> discover(const std::vector<std::string>& dataRoots, int limit, Date now,
                            double windowSeconds);

// The content of the newest planner response with non-blank content in the last `window` bytes
// after `offset`; a partial first line is never parsed, nor a line over longestLine.
std::optional<std::string> lastPlannerResponse(const std::string& path, std::uint64_t offset,
                                               std::uint64_t window);

// Safe to show: tabs and line feeds kept (with line breaks) or spaces; a carriage return dropped
// or a space; other Cc and Cf scalars dropped; after `limit` scalars "…" and the rest dropped.
std::string sanitizedText(std::string_view text, std::size_t limit, bool keepLineBreaks);
inline std::string shortText(std::string_view text) {
    return sanitizedText(text, shortLimit, false);
}
inline std::string longText(std::string_view text) {
    return sanitizedText(text, longLimit, false);
}

// The first `limit` grapheme clusters; a valid text of no more bytes than that is whole, so the
// segmenter runs only on long texts.
std::string firstCharacters(std::string_view text, std::size_t limit);

// A tool's output without Antigravity's leading "Created At:" and "Completed At:" lines, trimmed,
// within 2,000 characters; nothing when no text is left.
std::optional<std::string> toolOutputText(std::string_view content);

}  // namespace glim::agy::AntigravityTranscript
