#pragma once

#include <string>
#include <vector>

namespace glim::reporting {

// Queue lines grouped into request bodies: 1 to 20 lines each, and no body past 8192 bytes.
// A line that could never fit on its own is dropped. Lines keep their final line feed.
std::vector<std::vector<std::string>> makeReportingBatches(const std::vector<std::string>& lines);

// {"events":[line,line,...]} from lines as stored, without decoding them again.
std::string makeReportingBody(const std::vector<std::string>& batch);

}  // namespace glim::reporting
