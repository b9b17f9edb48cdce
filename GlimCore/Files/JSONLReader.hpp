#pragma once

#include <string>
#include <vector>

// Reads a whole JSON-lines file into its lines, for callers that want them once rather than a live
// tail (that is JSONLTailer). Does not parse JSON.
namespace glim::JSONLReader {

// The non-empty pieces between byte LFs, in file order and untrimmed: a file with CRLF endings
// reads as lines ending in CR. Empty when the file is not valid UTF-8. Throws sys::SystemError
// when the file cannot be read.
std::vector<std::string> lines(const std::string& path);

}  // namespace glim::JSONLReader
