#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glim::sys {

// The names in the folder at `path` (reached through a link there), "." and ".." left out, in the
// order the system gives them. Throws SystemError ("opendir" or "readdir", errno, path).
std::vector<std::string> listDirectory(const std::string& path);
// The same, or nothing (errno tells why) where a folder that cannot be listed is an answer rather
// than an error.
std::optional<std::vector<std::string>> listDirectoryIfAny(const std::string& path);

}  // namespace glim::sys
