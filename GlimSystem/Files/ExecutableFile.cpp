/*
 * Tests a path for a regular file with execute permission.
 */
#include "GlimSystem/Files/ExecutableFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace glim::sys {

bool isExecutableFile(const std::string& path) noexcept {
    struct stat status {};
    // The type test is needed because X_OK also succeeds on a searchable folder.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace glim::sys
