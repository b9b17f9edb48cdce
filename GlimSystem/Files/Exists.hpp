#pragma once

#include <string>

// The two meanings of "exists", named apart. Neither throws: a path that cannot be examined (a
// folder on the way that cannot be searched) counts as leading to nothing.
namespace glim::sys {

// Something stands at `path` itself: a symbolic link counts as the link, dangling or not.
bool entryExists(const std::string& path) noexcept;
// `path` leads to something once every symbolic link is followed: a dangling link leads nowhere.
bool existsThroughLinks(const std::string& path) noexcept;

}  // namespace glim::sys
