#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimSystem/Files/RegularFile.hpp"

namespace glim {

// The bounded reads of harness transcripts for Watch evidence. Only a regular file named
// "*.jsonl", reached without a symbolic link of its own, is read; anything else reads as
// absent, never as an error. Read errors of an opened file throw sys::SystemError.
struct WatchEvidenceFile {
    WatchEvidenceFile() = delete;

    static constexpr std::size_t tailWindow = 4'194'304;
    static constexpr std::size_t excerptLimit = 4'096;
    static constexpr std::string_view excerptClippedSuffix = "\n[Excerpt clipped.]";

    struct HeadAndTail {
        std::string head;
        // Present when the middle of the file was skipped: the end of the file from its first
        // whole line on, empty when that window holds no line feed.
        std::optional<std::string> tail;

        bool operator==(const HeadAndTail&) const = default;
    };

    static std::optional<sys::RegularFile> openTranscript(const std::string& path);

    // The whole file; throws WatchLetterRequestFailure::evidenceTooLarge when it holds more
    // than `limit` bytes, also when it grew past it while being read.
    static std::optional<std::string> transcripts(const std::string& path, std::size_t limit);

    // A file of at most `limit` bytes whole as the head; a larger one as its first `headSize`
    // bytes and a tail of at most `limit - headSize` bytes. Absent unless 1 <= headSize < limit.
    static std::optional<HeadAndTail> readHeadAndTail(const std::string& path, std::size_t limit,
                                                      std::size_t headSize);

    // The last tailWindow bytes, from the first whole line on when the file is larger.
    static std::optional<std::string> readData(const std::string& path);

    // The non-empty lines that a line feed ends; a line still being written is left out.
    static std::vector<std::string> readLines(std::string_view bytes);

    // At most excerptLimit UTF-8 bytes of the text, a cut character repaired as U+FFFD, then
    // excerptClippedSuffix.
    static std::string clipExcerpt(std::string_view text);
};

}  // namespace glim
