#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glim::hooks {

// What both ends of the decision socket agree on: one line each way, capped in length, at a
// path short enough for every platform's socket address.
namespace DecisionChannel {

// A line may hold this many bytes, without its line feed.
inline constexpr std::size_t lineLimit = 1'048'576;

// The longest socket path, in UTF-8 bytes. The smallest socket address field in use holds 104
// bytes with the terminating NUL; keeping to it everywhere means a path that works here works
// for every copy of the program.
inline constexpr std::size_t pathLimit = 103;

// Throws AdapterError::io "socket path too long (<n> >= 104): <path>" for a longer path.
void checkSocketPath(std::string_view path);

// The data without any CR or LF byte, then one LF: a JSON object always travels on one line.
std::string line(std::string_view data);

}  // namespace DecisionChannel

}  // namespace glim::hooks
