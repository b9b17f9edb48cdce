#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Finds the newest line of a file that a caller wants, reading backwards from the end in chunks,
// so that the latest record of some kind is found in a large transcript without reading it whole.
namespace glim::sys::ReverseLineReader {

// Hands the file's non-empty lines, newest first, to `accepts` and returns the first it accepts.
// Lines are split at the byte LF and passed untouched otherwise (a CR before the LF stays).
//
// Reads at most `byteBudget` rounded up to whole chunks: the budget is checked before each chunk,
// and the possibly cut first piece of the last chunk read is never examined unless the chunk
// reached the start of the file. Never fails: a file that cannot be opened or read, is empty or
// is not a regular file, and a chunk size that is not positive, all give nullopt, as does a scan
// in which nothing is accepted. Callers pass chunks of 32 KiB and a budget of 256 KiB as a rule.
std::optional<std::string> scan(const std::string& path, std::int64_t byteBudget, std::int64_t chunkSize,
                                const std::function<bool(std::string_view line)>& accepts);

}  // namespace glim::sys::ReverseLineReader
