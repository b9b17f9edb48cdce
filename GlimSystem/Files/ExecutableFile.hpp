#pragma once

#include <string>

namespace glim::sys {

// A regular file at `path`, reached through any links, that this process may execute. Never
// throws: what cannot be examined is no executable.
bool isExecutableFile(const std::string& path) noexcept;

}  // namespace glim::sys
