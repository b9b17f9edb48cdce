#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The one way the transcript readers find their line: backwards from the end of the transcript
// within a fixed byte budget, so a lookup costs the same however long the session has run.
namespace glim::claude::TranscriptScan {

inline constexpr std::int64_t byteBudget = 262'144;
inline constexpr std::int64_t chunkSize = 32'768;

// The newest non-empty line that `accepts` takes within the budget. Nothing for an empty path,
// a path that is not a regular file or whose final component is a symbolic link, an unreadable
// file, or no accepted line.
std::optional<std::string> newestLine(const std::string& transcriptPath,
                                      const std::function<bool(std::string_view line)>& accepts);

// Whether the raw line holds the bytes, as they stand, without decoding it.
inline bool holds(std::string_view line, std::string_view bytes) {
    return line.find(bytes) != std::string_view::npos;
}

}  // namespace glim::claude::TranscriptScan
