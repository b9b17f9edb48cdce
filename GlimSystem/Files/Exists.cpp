/*
 * Two existence tests that differ in one call: lstat stops at a final link, stat follows it.
 */
#include "GlimSystem/Files/Exists.hpp"

#include <sys/stat.h>

namespace glim::sys {

bool entryExists(const std::string& path) noexcept {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool existsThroughLinks(const std::string& path) noexcept {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace glim::sys
